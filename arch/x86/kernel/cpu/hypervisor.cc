/* Requests to the hypervisor the kernel runs under, through the platform's
 * hypervisor operations. */
#include <asm/hypervisor.h>
#include <asm/x86_init.h>

extern "C" void hypervisor_pin_vcpu(int cpu)
{
	x86_platform.hyper.pin_vcpu(cpu);
}
