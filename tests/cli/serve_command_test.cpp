// Tests of `jrvbench serve`.
