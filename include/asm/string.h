/* x86-64 block copy and fill.
 *
 * Each routine has one body per processor class: a register-only body for
 * any processor (`*_orig`), a quadword string-move body for processors whose
 * string moves are fast (feature flag rep_good) and a byte string-move body
 * for processors with enhanced fast strings (erms).  The public names enter
 * the body chosen for the boot processor; the variant bodies are callable on
 * their own as well. */
#ifndef _ASM_STRING_H
#define _ASM_STRING_H

#include <tarel/types.h>

extern "C" {
void *memcpy(void *to, const void *from, size_t len);
void *__memcpy(void *to, const void *from, size_t len);
void *memcpy_orig(void *to, const void *from, size_t len);
void *memcpy_rep_good(void *to, const void *from, size_t len);
void *memcpy_erms(void *to, const void *from, size_t len);

void *memset(void *s, int c, size_t n);
void *__memset(void *s, int c, size_t n);
void *memset_orig(void *s, int c, size_t n);
void *memset_rep_good(void *s, int c, size_t n);
void *memset_erms(void *s, int c, size_t n);

void *memmove(void *dest, const void *src, size_t count);
void *__memmove(void *dest, const void *src, size_t count);
void *memmove_orig(void *dest, const void *src, size_t count);
void *memmove_erms(void *dest, const void *src, size_t count);

/* Copy that survives a machine check or fault on a load, and a fault on a
 * store: returns the number of bytes not copied (0 on success).  The count
 * is 32 bits wide. */
unsigned long __memcpy_mcsafe(void *dst, const void *src, unsigned int cnt);
unsigned long mcsafe_handle_tail(char *to, const char *from, unsigned int len);
/* __memcpy_mcsafe where machine checks can be recovered from (mcsafe_key
 * on), else a plain copy that reports 0 bytes left. */
unsigned long memcpy_mcsafe(void *dst, const void *src, size_t cnt);
}

struct static_key_false;
extern struct static_key_false mcsafe_key;

#endif
