// A hard stack limit the process cannot lift: 8 MiB soft and hard, and the
// capability to raise a hard limit dropped (root has it).  For children
// whose test is what happens when the C library cannot lift the limit as it
// starts.  Ends the child with status 95 to 97 when the system refuses.
#ifndef VORNA_TEST_STACK_LIMIT_H
#define VORNA_TEST_STACK_LIMIT_H

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace vorna_test {

inline void forbidUnlimitedStack() {
    struct rlimit low = {8u << 20, 8u << 20};
    if (setrlimit(RLIMIT_STACK, &low) != 0) std::_Exit(97);
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) std::_Exit(96);
    const unsigned bit = 1u << (CAP_SYS_RESOURCE % 32);
    __user_cap_data_struct &word = data[CAP_SYS_RESOURCE / 32];
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    if (syscall(SYS_capset, &header, data) != 0) std::_Exit(95);
}

}  // namespace vorna_test

#endif
