#include <linux/init.h>
extern "C" void start_kernel(void) { for (;;) __asm__ volatile("hlt"); }
