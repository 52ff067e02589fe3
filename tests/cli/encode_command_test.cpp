// Tests of `jrvbench encode`.
