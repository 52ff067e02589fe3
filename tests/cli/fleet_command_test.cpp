// Tests of `jrvbench fleet`.
