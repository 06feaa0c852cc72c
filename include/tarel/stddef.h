#ifndef _TAREL_STDDEF_H
#define _TAREL_STDDEF_H

#ifndef NULL
#define NULL nullptr
#endif

#ifndef offsetof
#define offsetof(TYPE, MEMBER) __builtin_offsetof(TYPE, MEMBER)
#endif

/* Size of a member of a structure type, without an object. */
#define sizeof_field(TYPE, MEMBER) sizeof((((TYPE *)0)->MEMBER))

/* Offset of the first byte after MEMBER. */
#define offsetofend(TYPE, MEMBER) (offsetof(TYPE, MEMBER) + sizeof_field(TYPE, MEMBER))

#endif
