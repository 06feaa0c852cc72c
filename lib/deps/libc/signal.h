/* liblzma's single-threaded build declares a signal-mask helper that the
 * decoder never calls; the type and prototype let it compile, and there
 * is no definition to link against. */
#ifndef TAREL_DEPS_SIGNAL_H
#define TAREL_DEPS_SIGNAL_H

typedef unsigned long sigset_t;
int sigprocmask(int how, const sigset_t *set, sigset_t *oset);

#endif
