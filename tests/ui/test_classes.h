// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The page test classes, each in its own file, registered for test_main.cpp.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace jrv {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

std::vector<TestFactory>& TestClasses();

// In a test file: JRV_REGISTER_TEST(CMyTest) after the class.
struct CTestRegistration {
    explicit CTestRegistration(TestFactory factory) { TestClasses().push_back(std::move(factory)); }
};

#define JRV_REGISTER_TEST(Class) \
    static const ::jrv::CTestRegistration registration##Class([] { return std::make_unique<Class>(); })

}  // namespace jrv
