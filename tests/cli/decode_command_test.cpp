// Tests of `jrvbench decode`.
