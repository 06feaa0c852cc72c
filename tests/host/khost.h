/* What host tests include to reach the kernel's own versions of functions
 * that the C library also has: in the host build they are linked as k_*. */
#ifndef TAREL_KHOST_H
#define TAREL_KHOST_H

#include <stdarg.h>
#include <stddef.h>

extern "C" {
void *k_memcpy(void *dest, const void *src, size_t n);
void *k_memmove(void *dest, const void *src, size_t n);
void *k_memset(void *s, int c, size_t n);
int k_memcmp(const void *a, const void *b, size_t n);
int k_bcmp(const void *a, const void *b, size_t n);
void *k_memchr(const void *s, int c, size_t n);
size_t k_strlen(const char *s);
size_t k_strnlen(const char *s, size_t n);
char *k_strcpy(char *dest, const char *src);
char *k_stpcpy(char *dest, const char *src);
char *k_strncpy(char *dest, const char *src, size_t n);
size_t k_strlcpy(char *dest, const char *src, size_t size);
char *k_strcat(char *dest, const char *src);
char *k_strncat(char *dest, const char *src, size_t n);
size_t k_strlcat(char *dest, const char *src, size_t n);
int k_strcmp(const char *a, const char *b);
int k_strncmp(const char *a, const char *b, size_t n);
int k_strcasecmp(const char *a, const char *b);
int k_strncasecmp(const char *a, const char *b, size_t n);
char *k_strchr(const char *s, int c);
char *k_strchrnul(const char *s, int c);
char *k_strrchr(const char *s, int c);
char *k_strstr(const char *a, const char *b);
char *k_strnstr(const char *a, const char *b, size_t n);
char *k_strpbrk(const char *s, const char *accept);
char *k_strsep(char **s, const char *ct);
size_t k_strspn(const char *s, const char *accept);
size_t k_strcspn(const char *s, const char *reject);
int k_sprintf(char *buf, const char *fmt, ...);
int k_snprintf(char *buf, size_t size, const char *fmt, ...);
int k_vsprintf(char *buf, const char *fmt, va_list args);
int k_vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
int k_sscanf(const char *buf, const char *fmt, ...);
int k_vsscanf(const char *buf, const char *fmt, va_list args);
void *k_bsearch(const void *key, const void *base, size_t num, size_t size,
		int (*cmp)(const void *key, const void *elt));
}

#endif
