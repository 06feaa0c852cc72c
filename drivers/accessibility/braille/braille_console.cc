/* The braille display driver's console entry points. */
#include <tarel/errno.h>

#include "../../../kernel/printk/braille.h"

/* Temporary: the braille display driver comes with the virtual-terminal and
 * input subsystem; until then no display can be attached and every braille
 * console is refused. */
int braille_register_console(struct console *console, int index, char *console_options,
			     char *braille_options)
{
	return -ENODEV;
}

/* Temporary: as above; nothing is ever attached. */
int braille_unregister_console(struct console *console)
{
	return -EINVAL;
}
