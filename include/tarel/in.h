/* IPv4 socket addresses, as programs pass them (network byte order). */
#ifndef _TAREL_IN_H
#define _TAREL_IN_H

#include <tarel/socket.h>

struct in_addr {
	__be32 s_addr;
};

struct sockaddr_in {
	sa_family_t sin_family; /* AF_INET */
	__be16 sin_port;
	struct in_addr sin_addr;
	unsigned char __pad[8]; /* to the size of struct sockaddr */
};
static_assert(sizeof(struct sockaddr_in) == sizeof(struct sockaddr));
static_assert(__builtin_offsetof(struct sockaddr_in, sin_addr) == 4);

#endif
