/* Forced into every kernel unit compiled for host tests: kernel functions
 * that share a name with the C library get a "k_" link name, so the test
 * process keeps the C library's versions and the tests reach the kernel's
 * through the k_ names (see khost.h).  Add a line here whenever a kernel
 * unit defines a function the C library also has; the build checks it. */
#ifndef TAREL_KERNEL_RENAME_H
#define TAREL_KERNEL_RENAME_H

#define memcpy k_memcpy
#define memmove k_memmove
#define memset k_memset
#define memcmp k_memcmp
#define memchr k_memchr
#define memrchr k_memrchr
#define bcmp k_bcmp
#define strlen k_strlen
#define strnlen k_strnlen
#define strcpy k_strcpy
#define stpcpy k_stpcpy
#define strncpy k_strncpy
#define strlcpy k_strlcpy
#define strcat k_strcat
#define strncat k_strncat
#define strlcat k_strlcat
#define strcmp k_strcmp
#define strncmp k_strncmp
#define strcasecmp k_strcasecmp
#define strncasecmp k_strncasecmp
#define strchr k_strchr
#define strchrnul k_strchrnul
#define strrchr k_strrchr
#define strstr k_strstr
#define strnstr k_strnstr
#define strpbrk k_strpbrk
#define strsep k_strsep
#define strspn k_strspn
#define strcspn k_strcspn
#define strdup k_strdup
#define strndup k_strndup
#define strtok k_strtok
#define sprintf k_sprintf
#define snprintf k_snprintf
#define vsprintf k_vsprintf
#define vsnprintf k_vsnprintf
#define sscanf k_sscanf
#define vsscanf k_vsscanf
#define bsearch k_bsearch
#define qsort k_qsort

#define sched_setscheduler k_sched_setscheduler
#define sched_setaffinity k_sched_setaffinity
#define sched_getaffinity k_sched_getaffinity
#define sched_rr_get_interval k_sched_rr_get_interval
#endif
