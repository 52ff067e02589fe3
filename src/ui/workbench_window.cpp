/*
 * Hands the command line to CJrvBenchApp and returns its exit status.
 */
#include "ui/workbench_window.h"

#include "ui/jrvbench_app.h"

namespace jrv {

int RunWorkbenchWindow(int argc, char** argv) {
    CJrvBenchApp app(argc, argv);
    return app.Run();
}

}  // namespace jrv
