/* Matching option words (for example mount options) against a table of
 * patterns with embedded conversions, and extracting the captured
 * arguments as typed values. */
#ifndef _TAREL_PARSER_H
#define _TAREL_PARSER_H

#include <tarel/types.h>

/* One table entry; the last entry has a NULL pattern, which matches
 * anything, so its token is the result when nothing else matched. */
struct match_token {
	int token;
	const char *pattern;
};

typedef struct match_token match_table_t[];

/* The most arguments one pattern may capture. */
#define MAX_OPT_ARGS 3

/* A half-open piece of the matched string, not terminated. */
typedef struct {
	char *from;
	char *to;
} substring_t;

extern "C" {
int match_token(char *s, const match_table_t table, substring_t args[]);
[[nodiscard]] int match_int(substring_t *s, int *result);
[[nodiscard]] int match_u64(substring_t *s, u64 *result);
[[nodiscard]] int match_octal(substring_t *s, int *result);
[[nodiscard]] int match_hex(substring_t *s, int *result);
bool match_wildcard(const char *pattern, const char *str);
size_t match_strlcpy(char *dest, const substring_t *src, size_t size);
char *match_strdup(const substring_t *s);
}

#endif
