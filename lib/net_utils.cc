/* Colon-separated MAC address text to six bytes. */
#include <tarel/ctype.h>
#include <tarel/export.h>
#include <tarel/hex.h>
#include <tarel/kernel.h>
#include <tarel/string.h>

#define ETH_ALEN 6

/* Everything is checked before anything is stored; text after the 17th
 * character is ignored. */
extern "C" bool mac_pton(const char *s, u8 *mac)
{
	if (strnlen(s, 3 * ETH_ALEN - 1) < 3 * ETH_ALEN - 1)
		return false;

	for (int i = 0; i < ETH_ALEN; i++) {
		if (!isxdigit(s[i * 3]) || !isxdigit(s[i * 3 + 1]))
			return false;
		if (i != ETH_ALEN - 1 && s[i * 3 + 2] != ':')
			return false;
	}
	for (int i = 0; i < ETH_ALEN; i++)
		mac[i] = (u8)((hex_to_bin(s[i * 3]) << 4) | hex_to_bin(s[i * 3 + 1]));
	return true;
}
EXPORT_SYMBOL(mac_pton);
