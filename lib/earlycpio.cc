/* Finds one file in an uncompressed cpio "newc" archive in place (with or
 * without checksums: magic 070701 or 070702).  Nothing is unpacked or
 * allocated; the result points into the archive.  Resident: the processor
 * microcode loader and the ACPI table upgrade call it. */
#include <tarel/earlycpio.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/string.h>

enum cpio_fields {
	C_MAGIC,
	C_INO,
	C_MODE,
	C_UID,
	C_GID,
	C_NLINK,
	C_MTIME,
	C_FILESIZE,
	C_MAJ,
	C_MIN,
	C_RMAJ,
	C_RMIN,
	C_NAMESIZE,
	C_CHKSUM,
	C_NFIELDS
};

/* A 6-digit magic and 13 fields of 8 hexadecimal digits. */
static constexpr size_t cpio_header_len = 6 + 8 * (C_NFIELDS - 1);
static_assert(cpio_header_len == 110, "newc header");

static constexpr size_t align4(size_t off)
{
	return (off + 3) & ~(size_t)3;
}

/* Parses n hexadecimal digits of either case; false on any other
 * character. */
static bool parse_hex(const unsigned char *p, int n, unsigned int *v)
{
	unsigned int x = 0;

	while (n--) {
		unsigned char c = *p++, d;

		if ((d = c - '0') < 10)
			x = x << 4 | d;
		else if ((d = (c | 0x20) - 'a') < 6)
			x = x << 4 | (d + 10);
		else
			return false;
	}
	*v = x;
	return true;
}

/**
 * find_cpio_data - the first regular file whose name starts with path
 * @path: the name prefix searched for
 * @data: the archive (possibly several, with NUL padding between them)
 * @len: its length
 * @nextoff: when not NULL, receives the offset from data of the entry
 *	after the one found, where a further search can resume
 *
 * Returns the file's contents, size and the part of its name after the
 * prefix (at most MAX_CPIO_FILE_NAME - 1 characters; a longer one is cut
 * with a warning), or a result whose data is NULL.  A malformed or
 * truncated archive ends the search with nothing found.
 */
extern "C" struct cpio_data find_cpio_data(const char *path, void *data, size_t len,
					   long *nextoff)
{
	struct cpio_data cd = { NULL, 0, "" };
	const unsigned char *base = (const unsigned char *)data;
	size_t mypathsize = strlen(path);
	size_t off = 0;	/* the current entry, from base */
	unsigned int ch[C_NFIELDS];

	while (len - off > cpio_header_len) {
		const unsigned char *p = base + off;
		size_t name_off, data_off, next_off, namelen;

		/* Headers are 4-byte aligned: padding is skipped a word at a
		 * time. */
		if (!*p) {
			off += 4;
			if (off > len)
				break;
			continue;
		}

		if (!parse_hex(p, 6, &ch[C_MAGIC]))
			break;
		for (int i = 1; i < C_NFIELDS; i++)
			if (!parse_hex(p + 6 + 8 * (i - 1), 8, &ch[i]))
				return cd;
		if (ch[C_MAGIC] != 0x070701 && ch[C_MAGIC] != 0x070702)
			break;

		name_off = off + cpio_header_len;
		data_off = align4(name_off + ch[C_NAMESIZE]);
		next_off = align4(data_off + ch[C_FILESIZE]);
		if (next_off > len)
			break;	/* the entry runs past the end */

		if ((ch[C_MODE] & 0170000) == 0100000 && ch[C_NAMESIZE] >= mypathsize &&
		    !memcmp(base + name_off, path, mypathsize)) {
			const char *name = (const char *)base + name_off;

			if (nextoff)
				*nextoff = (long)next_off;
			/* The name counts its NUL; a malformed one without it
			 * ends at its recorded size, not past the entry. */
			namelen = strnlen(name, ch[C_NAMESIZE]);
			if (ch[C_NAMESIZE] - mypathsize >= MAX_CPIO_FILE_NAME)
				pr_warn("File %.*s exceeding MAX_CPIO_FILE_NAME [%d]\n",
					(int)namelen, name, MAX_CPIO_FILE_NAME);
			if (namelen > mypathsize) {
				size_t n = min_t(size_t, namelen - mypathsize,
						 MAX_CPIO_FILE_NAME - 1);

				memcpy(cd.name, name + mypathsize, n);
				cd.name[n] = '\0';
			}
			cd.data = (void *)(base + data_off);
			cd.size = ch[C_FILESIZE];
			return cd;
		}
		off = next_off;
	}
	return cd;
}
