#include "net/descriptor.h"

#include <unistd.h>

namespace jrv {

void CDescriptor::Reset(int descriptor) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = descriptor;
}

}  // namespace jrv
