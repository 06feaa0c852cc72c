/* Braille consoles: "console=brl,<console>" or "console=brl=<port>,<console>"
 * hands the chosen console to the braille display driver as well. */
#ifndef _KERNEL_PRINTK_BRAILLE_H
#define _KERNEL_PRINTK_BRAILLE_H

struct console;
struct console_cmdline;

extern "C" {
/* Splits a braille prefix off a "console=" value: *str moves past it and
 * *brl_options receives the braille options ("" for "brl,").  -EINVAL for
 * "brl=" without a console after the port, which drops the choice. */
int _braille_console_setup(char **str, char **brl_options);
/* For a choice with braille options: marks the console as a braille one
 * and hands it to the braille driver; that driver's result.  0 otherwise. */
int _braille_register_console(struct console *console, struct console_cmdline *c);
/* For a braille console: detaches it from the braille driver; that
 * driver's result.  0 otherwise. */
int _braille_unregister_console(struct console *console);

/* The braille display driver: attaches a braille console (-ENODEV when one
 * is attached already) and detaches it (-EINVAL when it is not the one
 * attached). */
int braille_register_console(struct console *console, int index, char *console_options,
			     char *braille_options);
int braille_unregister_console(struct console *console);
}

#endif
