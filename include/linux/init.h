/* Start-up code and data: placed in sections that are freed once start-up
 * ends, and the tables through which subsystems hand start-up work in. */
#ifndef _LINUX_INIT_H
#define _LINUX_INIT_H

#include <linux/compiler.h>
#include <linux/types.h>

#define __init __section(".init.text") __cold notrace
#define __initdata __section(".init.data")
#define __initconst __section(".init.rodata")
#define __exitdata __section(".exit.data")
#define __exit __section(".exit.text") __cold notrace
#define __ref __section(".ref.text") noinline
#define __refdata __section(".ref.data")
#define __head __section(".head.text")

/* Sections that hold tables read by start-up.  In a host test build the
 * linker's own __start_/__stop_ symbols bound them, so the names are plain
 * identifiers there. */
#ifdef TAREL_HOSTED
#define TAREL_TABLE_SECTION(kernel_name, host_name) __section(#host_name)
#else
#define TAREL_TABLE_SECTION(kernel_name, host_name) __section(kernel_name)
#endif

typedef int (*initcall_t)(void);
typedef void (*exitcall_t)(void);
typedef int initcall_entry_t;

extern "C" {
extern char boot_command_line[];
extern char *saved_command_line;
extern unsigned int reset_devices;
}

#endif
