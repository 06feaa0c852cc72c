/* The image's exception table, and which addresses hold kernel code.
 *
 * Everything here may run in any context, NMI included: the image ranges
 * are constants, and nothing takes a lock. */
#include <asm/sections.h>
#include <tarel/export.h>
#include <tarel/extable.h>
#include <tarel/init.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>

extern "C" {
extern struct exception_table_entry __start___ex_table[];
extern struct exception_table_entry __stop___ex_table[];

/* The link step does not sort the image's table yet, so start-up does:
 * the flag stays set until a build step sorts the table and clears it. */
u32 main_extable_sort_needed = 1;

void __init sort_main_extable(void)
{
	if (main_extable_sort_needed && __stop___ex_table > __start___ex_table) {
		pr_notice("Sorting __ex_table...\n");
		sort_extable(__start___ex_table, __stop___ex_table);
	}
}

/* Temporary: no module can be loaded yet, so no module table exists; the
 * loader replaces this with the search of the module address tree. */
const struct exception_table_entry *search_module_extables(unsigned long addr)
{
	return NULL;
}

const struct exception_table_entry *search_exception_tables(unsigned long addr)
{
	const struct exception_table_entry *e;

	e = search_extable(__start___ex_table, __stop___ex_table - __start___ex_table, addr);
	if (!e) {
		/* The module found must not go away during its search. */
		preempt_disable();
		e = search_module_extables(addr);
		preempt_enable();
	}
	return e;
}

int init_kernel_text(unsigned long addr)
{
	return addr >= (unsigned long)_sinittext && addr < (unsigned long)_einittext;
}

int notrace core_kernel_text(unsigned long addr)
{
	if (addr >= (unsigned long)_stext && addr < (unsigned long)_etext)
		return 1;
	/* Start-up code counts until it is freed. */
	if (system_state < SYSTEM_RUNNING && init_kernel_text(addr))
		return 1;
	return 0;
}

int core_kernel_data(unsigned long addr)
{
	return addr >= (unsigned long)_sdata && addr < (unsigned long)_edata;
}

/* Module text, function-tracing trampolines, kprobe slots and BPF images
 * join here with their subsystems; none can exist yet, so only the image
 * counts. */
int __kernel_text_address(unsigned long addr)
{
	if (kernel_text_address(addr))
		return 1;
	/* Init text stays a valid address for back-traces and symbol
	 * lookups even after it has been freed. */
	return init_kernel_text(addr);
}

int kernel_text_address(unsigned long addr)
{
	return core_kernel_text(addr);
}

int func_ptr_is_kernel_text(void *ptr)
{
	return core_kernel_text((unsigned long)ptr);
}

} /* extern "C" */

EXPORT_SYMBOL(search_exception_tables);
EXPORT_SYMBOL(kernel_text_address);
EXPORT_SYMBOL(core_kernel_text);
