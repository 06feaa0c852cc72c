/* Shell-style glob matching of a whole string: '?', '*' (which also
 * matches "/"), character classes with ranges and "!", and '\' escapes. */
#ifndef _TAREL_GLOB_H
#define _TAREL_GLOB_H

extern "C" bool glob_match(char const *pat, char const *str);

#endif
