/* Open files as the rest of the kernel holds them: references and the
 * light descriptor lookups. */
#ifndef _TAREL_FILE_H
#define _TAREL_FILE_H

#include <tarel/types.h>

struct file;

/* A file found through a descriptor, and what its release must undo. */
struct fd {
	struct file *file;
	unsigned int flags;
};

#define FDPUT_FPUT 1
#define FDPUT_POS_UNLOCK 2

extern "C" {
void fput(struct file *file);
/* The file of fd with the two FDPUT_ bits in the low bits: a reference is
 * taken (FDPUT_FPUT) only when the table is shared.  Descriptors opened
 * for path use only count here. */
unsigned long __fdget_raw(unsigned int fd);
}

static inline struct fd __to_fd(unsigned long v)
{
	return (struct fd){ (struct file *)(v & ~3UL), (unsigned int)(v & 3) };
}

static inline struct fd fdget_raw(unsigned int fd)
{
	return __to_fd(__fdget_raw(fd));
}

static inline void fdput(struct fd fd)
{
	if (fd.flags & FDPUT_FPUT)
		fput(fd.file);
}

#endif
