/* Consoles: drivers that show kernel messages, the registry that chooses
 * which of them print, and the console lock. */
#ifndef _TAREL_CONSOLE_H
#define _TAREL_CONSOLE_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct tty_driver;

struct console {
	char name[16];	/* driver name without index, e.g. "ttyS" */
	/* Prints rendered text; called with migration disabled and
	 * interrupts enabled. */
	void (*write)(struct console *co, const char *s, unsigned int count);
	int (*read)(struct console *co, char *s, unsigned int count);
	struct tty_driver *(*device)(struct console *co, int *index);
	void (*unblank)(void);
	/* Prepares the hardware; non-zero refuses the console. */
	int (*setup)(struct console *co, char *options);
	/* Claims a "console=" choice by the driver's own rules; 0 claims. */
	int (*match)(struct console *co, char *name, int idx, char *options);
	short flags;
	short index;	/* device index; -1 until chosen */
	int cflag;
	unsigned int ispeed;
	unsigned int ospeed;
	void *data;
	struct console *next;
};

/* console.flags */
#define CON_PRINTBUFFER 1	/* replay the whole log when registered */
#define CON_CONSDEV 2		/* the system console (/dev/console) */
#define CON_ENABLED 4
#define CON_BOOT 8		/* a boot console, retired by the first real one */
#define CON_ANYTIME 16		/* may print on a processor not yet online */
#define CON_BRL 32		/* a braille display */
#define CON_EXTENDED 64		/* wants records in the extended form */

/* A "console=" choice from the command line. */
struct console_cmdline {
	char name[16];
	int index;
	char *options;
	char *brl_options;
};

#define MAX_CMDLINECONSOLES 8

extern "C" {
extern struct console *console_drivers;
extern int console_set_on_cmdline;
extern bool console_suspend_enabled;
extern struct console *early_console;

#define for_each_console(con) for (con = console_drivers; con != nullptr; con = con->next)

void register_console(struct console *newcon);
int unregister_console(struct console *console);
int add_preferred_console(char *name, int idx, char *options);

void console_lock(void);
[[nodiscard]] int console_trylock(void);
void console_unlock(void);
/* CPU hot-plug step ("printk:dead", "printk:online"): prints what waits. */
int console_cpu_notify(unsigned int cpu);
int is_console_locked(void);
void console_conditional_schedule(void);
void console_unblank(void);
void console_flush_on_panic(void);
struct tty_driver *console_device(int *index);
void console_stop(struct console *console);
void console_start(struct console *console);
void suspend_console(void);
void resume_console(void);

/* Called once by the start-up sequence: runs the console initcalls. */
void console_init(void);
}

#endif
