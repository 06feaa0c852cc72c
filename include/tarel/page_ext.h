/* Page extensions: per-page data kept outside struct page, one 8-byte entry
 * per frame in each memory section that has them.  No extension users are
 * configured, so no section gets entries and every look-up finds none. */
#ifndef _TAREL_PAGE_EXT_H
#define _TAREL_PAGE_EXT_H

struct page;
struct pglist_data;

struct page_ext {
	unsigned long flags;
};
static_assert(sizeof(struct page_ext) == 8, "one 8-byte entry per frame");

extern "C" {
/* The page's extension entry, or NULL when its section has none. */
struct page_ext *lookup_page_ext(const struct page *page);
void pgdat_page_ext_init(struct pglist_data *pgdat);
void page_ext_init(void);
}

#endif
