/* Socket addresses: the generic form every address family's layout starts
 * with.  These layouts are what programs pass through the socket system
 * calls, so they must not change. */
#ifndef _TAREL_SOCKET_H
#define _TAREL_SOCKET_H

#include <tarel/types.h>

typedef unsigned short sa_family_t;

struct sockaddr {
	sa_family_t sa_family;
	char sa_data[14];
};
static_assert(sizeof(struct sockaddr) == 16);

/* Address families. */
#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 10

#endif
