/* Run-once blocks: DO_ONCE(func, args...) calls func(args...) the first
 * time any CPU reaches the site and never again, and returns whether this
 * call ran it.
 *
 * Each site has its own done flag and a static key that starts enabled.
 * While the key is enabled the site takes a lock and checks the flag; after
 * the first run the key is switched off from a work item, and then the
 * site costs only the key test.  DO_ONCE_SLOW serialises on a mutex
 * instead, for bodies that may sleep. */
#ifndef _TAREL_ONCE_H
#define _TAREL_ONCE_H

#include <tarel/jump_label.h>
#include <tarel/module.h>
#include <tarel/types.h>

extern "C" {
/* True with once_lock held when the body must run now. */
bool __do_once_start(bool *done, unsigned long *flags);
void __do_once_done(bool *done, struct static_key_true *once_key, unsigned long *flags,
		    struct module *mod);
/* The same with once_mutex; may sleep. */
bool __do_once_slow_start(bool *done);
void __do_once_slow_done(bool *done, struct static_key_true *once_key, struct module *mod);
}

#define DO_ONCE(func, ...)                                                       \
	({                                                                       \
		bool ___ret = false;                                             \
		static bool ___done = false;                                     \
		static DEFINE_STATIC_KEY_TRUE(___once_key);                      \
		if (static_branch_unlikely(&___once_key)) {                      \
			unsigned long ___flags;                                  \
			___ret = __do_once_start(&___done, &___flags);           \
			if (unlikely(___ret)) {                                  \
				func(__VA_ARGS__);                               \
				__do_once_done(&___done, &___once_key, &___flags, \
					       THIS_MODULE);                     \
			}                                                        \
		}                                                                \
		___ret;                                                          \
	})

#define DO_ONCE_SLOW(func, ...)                                                  \
	({                                                                       \
		bool ___ret = false;                                             \
		static bool ___done = false;                                     \
		static DEFINE_STATIC_KEY_TRUE(___once_key);                      \
		if (static_branch_unlikely(&___once_key)) {                      \
			___ret = __do_once_slow_start(&___done);                 \
			if (unlikely(___ret)) {                                  \
				func(__VA_ARGS__);                               \
				__do_once_slow_done(&___done, &___once_key,      \
						    THIS_MODULE);                \
			}                                                        \
		}                                                                \
		___ret;                                                          \
	})

#endif
