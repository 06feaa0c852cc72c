/* Page extensions.  Each memory section's page_ext is stored already offset
 * by the section's first frame, so a frame's entry is page_ext + pfn.  No
 * extension users are configured: start-up creates no entries, and the
 * set-up steps have nothing to do. */
#include <tarel/init.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/page_ext.h>
#include <tarel/start_kernel.h>

extern "C" struct page_ext *lookup_page_ext(const struct page *page)
{
	unsigned long pfn = page_to_pfn(page);
	struct mem_section *section = __pfn_to_section(pfn);

	if (!section || !section->page_ext)
		return nullptr;
	return section->page_ext + pfn;
}

extern "C" void __init pgdat_page_ext_init(struct pglist_data *pgdat)
{
}

extern "C" void __init page_ext_init(void)
{
}
