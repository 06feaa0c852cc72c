/* What the command line gives the first user program, and the start-up
 * code's own option state. */
#ifndef _TAREL_INIT_ARGS_H
#define _TAREL_INIT_ARGS_H

#include <tarel/types.h>

#define MAX_INIT_ARGS 32
#define MAX_INIT_ENVS 32

extern "C" {
/* Element 0 of argv_init is the program's path; both end in NULL. */
extern const char *argv_init[MAX_INIT_ARGS + 2];
extern const char *envp_init[MAX_INIT_ENVS + 2];
/* Set when a vector overflowed ("init" or "env") with the word that did
 * it; start-up panics once the console is up. */
extern const char *panic_later, *panic_param;
extern char *execute_command;
extern char *ramdisk_execute_command;
extern unsigned int reset_devices;
extern bool rodata_enabled;

int repair_env_string(char *param, char *val, const char *unused, void *arg);
bool obsolete_checksetup(char *line);
int unknown_bootoption(char *param, char *val, const char *unused, void *arg);
int set_init_arg(char *param, char *val, const char *unused, void *arg);
}

#endif
