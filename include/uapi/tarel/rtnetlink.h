/* Route-netlink attributes: a 16-bit length (header included) and a 16-bit
 * type, then the payload, each attribute padded to 4 bytes.  The crypto
 * API also hands template arguments to templates in this form. */
#ifndef _UAPI_TAREL_RTNETLINK_H
#define _UAPI_TAREL_RTNETLINK_H

struct rtattr {
	unsigned short rta_len;
	unsigned short rta_type;
};

#define RTA_ALIGNTO 4U
#define RTA_ALIGN(len) (((len) + RTA_ALIGNTO - 1) & ~(RTA_ALIGNTO - 1))
#define RTA_LENGTH(len) (RTA_ALIGN(sizeof(struct rtattr)) + (len))
#define RTA_DATA(rta) ((void *)(((char *)(rta)) + RTA_LENGTH(0)))
#define RTA_PAYLOAD(rta) ((int)((rta)->rta_len) - (int)RTA_LENGTH(0))

#endif
