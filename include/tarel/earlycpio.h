/* An in-place reader of uncompressed cpio "newc" archives, for code that
 * needs one file of an archive early in start-up (processor microcode,
 * ACPI table upgrades) without unpacking anything.  Resident. */
#ifndef _TAREL_EARLYCPIO_H
#define _TAREL_EARLYCPIO_H

#include <tarel/types.h>

#define MAX_CPIO_FILE_NAME 18

struct cpio_data {
	void *data;		/* the file's contents inside the archive, NULL when not found */
	size_t size;
	char name[MAX_CPIO_FILE_NAME];	/* the name after the searched prefix */
};

extern "C" struct cpio_data find_cpio_data(const char *path, void *data, size_t len,
					   long *nextoff);

#endif
