// Tests of `jrvbench send`.
