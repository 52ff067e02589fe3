/*
 * Keeps the shared factory list in a function-local static, so registrations made during static
 * initialisation find it already built.
 */
#include "test_classes.h"

namespace jrv {

std::vector<TestFactory>& TestClasses() {
    static std::vector<TestFactory> classes;
    return classes;
}

}  // namespace jrv
