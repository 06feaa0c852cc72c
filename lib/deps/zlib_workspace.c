/* zlib's memory from a caller's work area.
 *
 * Built without a C library, zlib gets every allocation through the
 * stream's zalloc and zfree callbacks.  These carve the allocations out of
 * one work area, in order, and never give anything back: a stream makes at
 * most two allocations (its state, then its window) between init and end,
 * so the area is simply reattached for the next stream.  The area's first
 * bytes hold the carving record.  Built with zlib, so that the state's
 * size is zlib's own. */
#include "zutil.h"
#include "inftrees.h"
#include "inflate.h"
#include "deflate.h"

#include <tarel/zlib_workspace.h>

struct zlib_workspace {
	unsigned long size;
	unsigned long used;
};

#define ZWS_ALIGN 16UL
#define ZWS_ROUND(n) (((n) + ZWS_ALIGN - 1) & ~(ZWS_ALIGN - 1))
#define ZWS_HEADER ZWS_ROUND(sizeof(struct zlib_workspace))

unsigned long zlib_inflate_workspacesize(void)
{
	return ZWS_HEADER + ZWS_ROUND(sizeof(struct inflate_state)) +
	       ZWS_ROUND(1UL << MAX_WBITS);
}

/* Window bits 15 and memory level 8 cover every stream this system makes
 * (a smaller window needs less). */
unsigned long zlib_deflate_workspacesize(void)
{
	unsigned long w_size = 1UL << MAX_WBITS;
	unsigned long hash_size = 1UL << (8 + 7);
	unsigned long lit_bufsize = 1UL << (8 + 6);

	return ZWS_HEADER + ZWS_ROUND(sizeof(deflate_state)) + ZWS_ROUND(w_size * 2) +
	       ZWS_ROUND(w_size * sizeof(Pos)) + ZWS_ROUND(hash_size * sizeof(Pos)) +
	       ZWS_ROUND(lit_bufsize * 4);
}

static voidpf zlib_workspace_alloc(voidpf opaque, uInt items, uInt size)
{
	struct zlib_workspace *ws = opaque;
	unsigned long bytes = (unsigned long)items * size;
	char *p;

	if (bytes > ws->size - ws->used)
		return Z_NULL;
	bytes = ZWS_ROUND(bytes);
	if (bytes > ws->size - ws->used)
		return Z_NULL;
	p = (char *)ws + ws->used;
	ws->used += bytes;
	return p;
}

static void zlib_workspace_free(voidpf opaque, voidpf address)
{
	(void)opaque;
	(void)address;
}

int zlib_workspace_attach(z_streamp strm, void *workspace, unsigned long size)
{
	struct zlib_workspace *ws = workspace;

	if (!workspace || size < ZWS_HEADER)
		return Z_MEM_ERROR;
	ws->size = size;
	ws->used = ZWS_HEADER;
	strm->zalloc = zlib_workspace_alloc;
	strm->zfree = zlib_workspace_free;
	strm->opaque = ws;
	return Z_OK;
}
