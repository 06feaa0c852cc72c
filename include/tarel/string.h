/* The kernel's string and memory-comparison routines.
 *
 * Bytes are compared as unsigned values everywhere.  Block copy and fill
 * (memcpy, memmove, memset) are the processor-specific routines declared in
 * <asm/string.h>. */
#ifndef _TAREL_STRING_H
#define _TAREL_STRING_H

#include <tarel/compiler.h>
#include <tarel/stddef.h>
#include <tarel/types.h>
#include <asm/string.h>

extern "C" {
/* Copy and concatenate. */
char *strcpy(char *dest, const char *src);
char *stpcpy(char *__restrict__ dest, const char *__restrict__ src);
char *strncpy(char *dest, const char *src, size_t count);
char *strcat(char *dest, const char *src);
char *strncat(char *dest, const char *src, size_t count);
size_t strlcpy(char *dest, const char *src, size_t size);
size_t strlcat(char *dest, const char *src, size_t count);
/* Always terminates (count > 0); the length copied, or -E2BIG when src did
 * not fit or count is 0. */
ssize_t strscpy(char *dest, const char *src, size_t count);
ssize_t strscpy_pad(char *dest, const char *src, size_t count);

/* Length and search. */
__pure size_t strlen(const char *s);
__pure size_t strnlen(const char *s, size_t count);
char *strchr(const char *s, int c);
char *strchrnul(const char *s, int c);
char *strrchr(const char *s, int c);
char *strnchr(const char *s, size_t count, int c);
char *strstr(const char *s1, const char *s2);
char *strnstr(const char *s1, const char *s2, size_t len);
size_t strspn(const char *s, const char *accept);
size_t strcspn(const char *s, const char *reject);
char *strpbrk(const char *cs, const char *ct);
char *strsep(char **s, const char *ct);
void *memchr(const void *s, int c, size_t n);
void *memscan(void *addr, int c, size_t size);
void *memchr_inv(const void *start, int c, size_t bytes);

/* Compare. */
__pure int strcmp(const char *cs, const char *ct);
__pure int strncmp(const char *cs, const char *ct, size_t count);
__pure int memcmp(const void *cs, const void *ct, size_t count);
__pure int bcmp(const void *a, const void *b, size_t len);
int strcasecmp(const char *s1, const char *s2);
int strncasecmp(const char *s1, const char *s2, size_t len);
bool sysfs_streq(const char *s1, const char *s2);
int match_string(const char *const *array, size_t n, const char *string);
int __sysfs_match_string(const char *const *array, size_t n, const char *str);

/* Modify in place. */
char *skip_spaces(const char *str);
char *strim(char *s);
char *strreplace(char *s, char old, char new_);
void memzero_explicit(void *s, size_t count);

/* Called by size-checked copies that would overrun their destination. */
__noreturn __cold void fortify_panic(const char *name);
}

#endif
