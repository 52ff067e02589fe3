// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The floor of a C++ program's start: the C++ runtime loaded, one line printed.
#include <iostream>

int main() {
    std::cout << "jrvbench 2.0.0\n";  // what --version prints
    return 0;
}
