#ifndef _TAREL_STDARG_H
#define _TAREL_STDARG_H

typedef __builtin_va_list va_list;
#ifndef va_start
#define va_start(v, l) __builtin_va_start(v, l)
#endif
#ifndef va_end
#define va_end(v) __builtin_va_end(v)
#endif
#ifndef va_arg
#define va_arg(v, T) __builtin_va_arg(v, T)
#endif
#ifndef va_copy
#define va_copy(d, s) __builtin_va_copy(d, s)
#endif

#endif
