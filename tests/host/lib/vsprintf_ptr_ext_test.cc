// The %p extensions that print kernel objects: resources, MAC and IP
// addresses, socket addresses, escaped buffers, UUIDs, restricted pointers,
// feature words, flag words, nested formats, and the objects that do not
// exist yet.  Each table holds the exact text expected.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "khost.h"
#include "support/host_services.h"

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}
#include <tarel/sched.h>
#include <tarel/cred.h>
#include <tarel/dcache.h>
#include <tarel/gfp.h>
#include <tarel/in.h>
#include <tarel/in6.h>
#include <tarel/ioport.h>
#include <tarel/page-flags.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>

namespace {

std::string fmt(const char *f, ...)
{
	char buf[256];
	va_list ap;

	va_start(ap, f);
	k_vsnprintf(buf, sizeof(buf), f, ap);
	va_end(ap);
	return buf;
}

struct text_case {
	const char *format;
	const void *object;
	const char *want;
};

void check(const text_case *cases, size_t n)
{
	for (size_t i = 0; i < n; i++)
		EXPECT_EQ(fmt(cases[i].format, cases[i].object), cases[i].want)
			<< cases[i].format << " (row " << i << ")";
}

#define CHECK_TABLE(t) check(t, sizeof(t) / sizeof(t[0]))

TEST(PointerExtensions, Resources)
{
	static const struct resource mem = { 0xfed00000, 0xfed003ff, nullptr, IORESOURCE_MEM };
	static const struct resource io = { 0xcf8, 0xcff, nullptr, IORESOURCE_IO };
	static const struct resource irq = { 9, 9, nullptr, IORESOURCE_IRQ };
	static const struct resource dma = { 3, 3, nullptr, IORESOURCE_DMA };
	static const struct resource bus = { 0x00, 0xff, nullptr, IORESOURCE_BUS };
	static const struct resource low = { 0, 0x9ffff, nullptr, IORESOURCE_MEM };
	static const struct resource unset = { 0, 0xfff, nullptr, IORESOURCE_MEM | IORESOURCE_UNSET };
	static const struct resource attrs = {
		0x100000000ULL, 0x1ffffffffULL, nullptr,
		IORESOURCE_MEM | IORESOURCE_MEM_64 | IORESOURCE_PREFETCH | IORESOURCE_WINDOW |
			IORESOURCE_DISABLED
	};
	static const struct resource untyped = { 0x1000, 0x1fff, nullptr, IORESOURCE_PREFETCH };
	static const struct resource widest = {
		0xffffffffffff0000ULL, 0xffffffffffffffffULL, nullptr,
		IORESOURCE_MEM | IORESOURCE_MEM_64 | IORESOURCE_PREFETCH | IORESOURCE_WINDOW |
			IORESOURCE_DISABLED
	};
	const text_case cases[] = {
		{ "%pR", &mem, "[mem 0xfed00000-0xfed003ff]" },
		{ "%pR", &io, "[io  0x0cf8-0x0cff]" },
		{ "%pR", &irq, "[irq 9]" },
		{ "%pR", &dma, "[dma 3]" },
		{ "%pR", &bus, "[bus 00-ff]" },
		{ "%pr", &low, "[mem 0x00000000-0x0009ffff flags 0x200]" },
		{ "%pR", &unset, "[mem size 0x00001000]" },
		{ "%pr", &unset, "[mem 0x00000000-0x00000fff flags 0x20000200]" },
		{ "%pR", &attrs, "[mem 0x100000000-0x1ffffffff 64bit pref window disabled]" },
		{ "%pR", &untyped, "[??? 0x00001000-0x00001fff flags 0x2000]" },
		{ "%pR", &widest,
		  "[mem 0xffffffffffff0000-0xffffffffffffffff 64bit pref window disabled]" },
		{ "%12pR", &irq, "     [irq 9]" },
		{ "%-12pR|", &irq, "[irq 9]     |" },
		{ "%.5pR", &irq, "[irq " },
	};
	CHECK_TABLE(cases);
}

TEST(PointerExtensions, MacAddresses)
{
	static const u8 mac[6] = { 0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f };
	const text_case cases[] = {
		{ "%pM", mac, "00:1b:2c:3d:4e:5f" },
		{ "%pMR", mac, "5f:4e:3d:2c:1b:00" },
		{ "%pMF", mac, "00-1b-2c-3d-4e-5f" },
		{ "%pm", mac, "001b2c3d4e5f" },
		{ "%pmR", mac, "5f4e3d2c1b00" },
		{ "%20pM", mac, "   00:1b:2c:3d:4e:5f" },
	};
	CHECK_TABLE(cases);
}

TEST(PointerExtensions, Ipv4Addresses)
{
	static const u8 addr[4] = { 192, 168, 1, 2 };
	static const u8 zero[4] = { 0, 0, 0, 0 };
	static const u8 full[4] = { 255, 255, 255, 255 };
	const text_case cases[] = {
		{ "%pI4", addr, "192.168.1.2" },
		{ "%pi4", addr, "192.168.001.002" },
		{ "%pI4n", addr, "192.168.1.2" },
		{ "%pI4b", addr, "192.168.1.2" },
		{ "%pI4h", addr, "2.1.168.192" },
		{ "%pI4l", addr, "2.1.168.192" },
		{ "%pi4h", addr, "002.001.168.192" },
		{ "%pI4", zero, "0.0.0.0" },
		{ "%pi4", zero, "000.000.000.000" },
		{ "%pI4", full, "255.255.255.255" },
		{ "%16pI4|", addr, "     192.168.1.2|" },
	};
	CHECK_TABLE(cases);
}

struct in6_addr ip6(std::initializer_list<unsigned> groups)
{
	struct in6_addr a{};
	int i = 0;
	for (unsigned g : groups) {
		a.s6_addr[2 * i] = (u8)(g >> 8);
		a.s6_addr[2 * i + 1] = (u8)g;
		i++;
	}
	return a;
}

TEST(PointerExtensions, Ipv6Addresses)
{
	const struct in6_addr doc = ip6({ 0x2001, 0x0db8, 0, 0, 0, 0xff00, 0x0042, 0x8329 });
	const struct in6_addr zero = ip6({});
	const struct in6_addr one_one = ip6({ 1, 0, 0, 0, 0, 0, 0, 1 });
	const struct in6_addr mapped = ip6({ 0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304 });
	const struct in6_addr two_runs = ip6({ 1, 0, 0, 2, 0, 0, 3, 4 });
	const struct in6_addr longer_later = ip6({ 1, 0, 2, 0, 0, 0, 3, 4 });
	const struct in6_addr single = ip6({ 1, 0, 2, 3, 4, 5, 6, 7 });
	const struct in6_addr trailing = ip6({ 1, 0, 0, 0, 0, 0, 0, 0 });
	const struct in6_addr isatap = ip6({ 0xfe80, 0, 0, 0, 0, 0x5efe, 0xc000, 0x0201 });
	const struct in6_addr isatap_global = ip6({ 0xfe80, 0, 0, 0, 0x0200, 0x5efe, 0xc000, 0x0201 });
	const struct in6_addr not_isatap = ip6({ 0xfe80, 0, 0, 0, 0x0100, 0x5efe, 0xc000, 0x0201 });
	const text_case cases[] = {
		{ "%pI6", &doc, "2001:0db8:0000:0000:0000:ff00:0042:8329" },
		{ "%pi6", &doc, "20010db8000000000000ff0000428329" },
		{ "%pI6c", &doc, "2001:db8::ff00:42:8329" },
		{ "%pi6c", &doc, "20010db8000000000000ff0000428329" },
		{ "%pI6c", &zero, "::" },
		{ "%pI6c", &one_one, "1::1" },
		{ "%pI6c", &mapped, "::ffff:1.2.3.4" },
		{ "%pI6c", &two_runs, "1::2:0:0:3:4" },
		{ "%pI6c", &longer_later, "1:0:2::3:4" },
		{ "%pI6c", &single, "1:0:2:3:4:5:6:7" },
		{ "%pI6c", &trailing, "1::" },
		{ "%pI6c", &isatap, "fe80::5efe:192.0.2.1" },
		{ "%pI6c", &isatap_global, "fe80::200:5efe:192.0.2.1" },
		{ "%pI6c", &not_isatap, "fe80::100:5efe:c000:201" },
	};
	CHECK_TABLE(cases);
}

TEST(PointerExtensions, SocketAddresses)
{
	struct sockaddr_in6 six{};
	six.sin6_family = AF_INET6;
	six.sin6_port = __builtin_bswap16(80);
	six.sin6_addr = ip6({ 0x2001, 0xdb8, 0, 0, 0, 0, 0, 1 });
	six.sin6_flowinfo = __builtin_bswap32(0xf0012345); /* traffic class bits above the flow */
	six.sin6_scope_id = 3;

	struct sockaddr_in four{};
	four.sin_family = AF_INET;
	four.sin_port = __builtin_bswap16(8080);
	const u8 a[4] = { 1, 2, 3, 4 };
	memcpy(&four.sin_addr.s_addr, a, 4);

	struct sockaddr other{};
	other.sa_family = 1;

	const text_case cases[] = {
		{ "%pISpc", &six, "[2001:db8::1]:80" },
		{ "%pISc", &six, "2001:db8::1" },
		{ "%pIS", &six, "2001:0db8:0000:0000:0000:0000:0000:0001" },
		{ "%piS", &six, "20010db8000000000000000000000001" },
		{ "%piSc", &six, "20010db8000000000000000000000001" },
		{ "%pISfc", &six, "[2001:db8::1]/74565" },
		{ "%pISsc", &six, "[2001:db8::1]%3" },
		{ "%pISscfp", &six, "[2001:db8::1]:80/74565%3" },
		{ "%pISp", &four, "1.2.3.4:8080" },
		{ "%piSp", &four, "001.002.003.004:8080" },
		{ "%pIS", &four, "1.2.3.4" },
		{ "%pISh", &four, "4.3.2.1" },
		{ "%pISpn", &four, "1.2.3.4:8080" },
		{ "%pIS", &other, "(invalid address)" },
		{ "%pISpc", &other, "(invalid address)" },
		/* The width applies to the port as well as to the whole text. */
		{ "%6pISp", &four, "1.2.3.4:  8080" },
	};
	CHECK_TABLE(cases);
}

// A huge width pads the numbers inside the scratch area too: the text is
// cut at the area's end instead of running past it.
TEST(PointerExtensions, SocketAddressWidthStaysInsideTheScratchArea)
{
	struct sockaddr_in6 six{};
	six.sin6_family = AF_INET6;
	six.sin6_addr = ip6({ 0x2001, 0xdb8, 0, 0, 0, 0, 0, 1 });
	struct sockaddr_in four{};
	four.sin_family = AF_INET;

	std::string s6 = fmt("%200pISpfsc", &six);
	EXPECT_EQ(s6.size(), 200u);
	EXPECT_NE(s6.find("[2001:db8::1]:"), std::string::npos);
	std::string s4 = fmt("%-100pISp|", &four);
	EXPECT_EQ(s4.size(), 101u);
	EXPECT_EQ(s4.compare(0, 8, "0.0.0.0:"), 0);
}

TEST(PointerExtensions, EscapedBuffers)
{
	static const char bytes[] = "a\tb\001\\ \n";
	struct {
		const char *format;
		int width;
		const char *want;
	} cases[] = {
		{ "%*pE", 5, "a\\tb\\001\\" }, /* a backslash is printable */
		{ "%*pE", 8, "a\\tb\\001\\ \\n\\0" },
		{ "%*pEs", 8, "a\\tb\001\\ \\n" },
		{ "%*pEh", 3, "\\x61\\x09\\x62" },
		{ "%*pEo", 2, "\\141\\011" },
		{ "%*pEn", 2, "a\t" },
		{ "%*pEsp", 8, "a\\tb\001\\ \\n" },
		{ "%*pE", 0, "" },
		{ "%pE", -1, "a" },
	};
	for (auto &c : cases) {
		std::string got = c.width >= 0 ? fmt(c.format, c.width, bytes) : fmt(c.format, bytes);
		EXPECT_EQ(got, c.want) << c.format << " width " << c.width;
	}
	EXPECT_EQ(fmt("%*pE", 3, (void *)16), "(null)");

	// A short buffer still reports the whole escaped length.
	char small[4];
	EXPECT_EQ(k_snprintf(small, sizeof(small), "%*pE", 5, bytes), 9);
	EXPECT_STREQ(small, "a\\t");
}

TEST(PointerExtensions, Uuids)
{
	u8 bytes[16];
	for (int i = 0; i < 16; i++)
		bytes[i] = (u8)i;
	const text_case cases[] = {
		{ "%pUb", bytes, "00010203-0405-0607-0809-0a0b0c0d0e0f" },
		{ "%pUl", bytes, "03020100-0504-0706-0809-0a0b0c0d0e0f" },
		{ "%pUB", bytes, "00010203-0405-0607-0809-0A0B0C0D0E0F" },
		{ "%pUL", bytes, "03020100-0504-0706-0809-0A0B0C0D0E0F" },
		{ "%pU", bytes, "00010203-0405-0607-0809-0a0b0c0d0e0f" },
		{ "%pUx", bytes, "00010203-0405-0607-0809-0a0b0c0d0e0f" },
	};
	CHECK_TABLE(cases);
}

// %pK by kptr_restrict and by who asks.  The test process runs as the
// initial credentials, which hold every capability.
TEST(PointerExtensions, RestrictedPointers)
{
	const void *p = (void *)0xffff888012345678UL;
	const std::string hashed = fmt("%p", p);
	struct cred saved = init_cred;

	kptr_restrict = 0;
	EXPECT_EQ(fmt("%pK", p), hashed);
	EXPECT_EQ(fmt("%pK", nullptr).size(), 16u);
	EXPECT_NE(fmt("%pK", nullptr), "          (null)") << "NULL is hashed too";

	kptr_restrict = 1;
	EXPECT_EQ(fmt("%pK", p), "ffff888012345678");
	EXPECT_EQ(fmt("%pK", nullptr), "0000000000000000");
	init_cred.euid.val = 1000;
	EXPECT_EQ(fmt("%pK", p), "0000000000000000") << "effective and real user differ";
	init_cred = saved;
	init_cred.egid.val = 1000;
	EXPECT_EQ(fmt("%pK", p), "0000000000000000") << "effective and real group differ";
	init_cred = saved;
	init_cred.cap_effective.cap[CAP_TO_INDEX(CAP_SYSLOG)] &= ~CAP_TO_MASK(CAP_SYSLOG);
	EXPECT_EQ(fmt("%pK", p), "0000000000000000") << "without CAP_SYSLOG";
	init_cred = saved;

	for (unsigned long context : { HARDIRQ_OFFSET, NMI_OFFSET }) {
		__preempt_count_add((int)context);
		EXPECT_EQ(fmt("%pK", p), "        pK-error") << context;
		EXPECT_EQ(fmt("%-9pK|", p), "pK-error |") << context;
		__preempt_count_sub((int)context);
	}
	/* A soft interrupt runs in a task that marks itself serving one. */
	current->flags |= PF_SERVING_SOFTIRQ;
	EXPECT_EQ(fmt("%pK", p), "        pK-error") << "serving a soft interrupt";
	current->flags &= ~PF_SERVING_SOFTIRQ;

	kptr_restrict = 2;
	EXPECT_EQ(fmt("%pK", p), "0000000000000000");
	EXPECT_EQ(fmt("%20pK", p), "                   0") << "a width replaces the default";
	kptr_restrict = 0;
}

TEST(PointerExtensions, AddressesAndFeatureWords)
{
	static const u64 features = 0x1234;
	static const u64 phys = 0xfed00000;
	const text_case cases[] = {
		{ "%pNF", &features, "0x0000000000001234" },
		{ "%pNx", (void *)0xff00, "0x000000000000ff00" },
		{ "%pa", &phys, "0x00000000fed00000" },
		{ "%pad", &phys, "0x00000000fed00000" },
	};
	CHECK_TABLE(cases);
}

TEST(PointerExtensions, FlagWords)
{
	static const gfp_t kernel = GFP_KERNEL, kernel_high = GFP_KERNEL | 0x1000000,
			   atomic_nowarn = GFP_ATOMIC | __GFP_NOWARN, io_fs = __GFP_IO | __GFP_FS,
			   none = 0, transhuge = GFP_TRANSHUGE;
	static const unsigned long page = (1UL << PG_locked) | (1UL << PG_uptodate) |
					  (1UL << PG_lru) | (1UL << 58) | (1UL << 55);
	static const unsigned long poisoned = 1UL << PG_hwpoison;
	static const unsigned long vma = 0x73, vma_unnamed = 0x800000 | 0x1;
	const text_case cases[] = {
		{ "%pGg", &kernel, "GFP_KERNEL" },
		{ "%pGg", &kernel_high, "GFP_KERNEL|0x1000000" },
		{ "%pGg", &atomic_nowarn, "GFP_ATOMIC|__GFP_NOWARN" },
		{ "%pGg", &io_fs, "__GFP_IO|__GFP_FS" },
		{ "%pGg", &transhuge, "GFP_TRANSHUGE" },
		{ "%pGg|", &none, "|" },
		{ "%pGp", &page, "locked|uptodate|lru" },
		{ "%pGp", &poisoned, "hwpoison" },
		{ "%pGv", &vma, "read|write|mayread|maywrite|mayexec" },
		{ "%pGv", &vma_unnamed, "read|0x800000" },
	};
	CHECK_TABLE(cases);

	unsigned int warnings = tarel_host_warn_count;
	EXPECT_EQ(fmt("<%pGx>", &kernel), "<>");
	EXPECT_EQ(fmt("<%pGz>", &kernel), "<>");
	EXPECT_EQ(tarel_host_warn_count, warnings + 1) << "warned once";
	EXPECT_EQ(strncmp(tarel_host_warn_text[warnings % 16], "Unsupported flags modifier: x\n", 31), 0);
}

std::string nested(const char *outer, const char *inner, ...)
{
	va_list ap;
	va_start(ap, inner);
	struct va_format vaf = { inner, &ap };
	std::string s = fmt(outer, &vaf);
	/* The list is copied: the same one prints again. */
	EXPECT_EQ(fmt(outer, &vaf), s);
	va_end(ap);
	return s;
}

TEST(PointerExtensions, NestedFormat)
{
	EXPECT_EQ(nested("<%pV>", "%d-%s", 5, "ab"), "<5-ab>");
	EXPECT_EQ(nested("%pV", "%s%s", "x", "y"), "xy");

	char small[4];
	va_list unused{};
	struct va_format vaf = { "abcdef", &unused };
	EXPECT_EQ(k_snprintf(small, sizeof(small), "%pV!", &vaf), 7);
	EXPECT_STREQ(small, "abc");
}

// A dentry prints its name, or its last two to four components; no dentry
// prints as a missing object.
TEST(PointerExtensions, DentryNames)
{
	static struct dentry root, etc, passwd;

	root.d_parent = &root;
	root.d_name.name = (const unsigned char *)"/";
	etc.d_parent = &root;
	etc.d_name.name = (const unsigned char *)"etc";
	passwd.d_parent = &etc;
	passwd.d_name.name = (const unsigned char *)"passwd";
	const text_case cases[] = {
		{ "%pd", &passwd, "passwd" },
		{ "%pd2", &passwd, "etc/passwd" },
		{ "%pd3", &passwd, "/etc/passwd" },
		{ "%pd4", &passwd, "/etc/passwd" },
		{ "%pd", &root, "/" },
		{ "%pd2", &root, "/" },
		{ "%.3pd", &passwd, "pas" },
		{ "%8pd", &etc, "     etc" },
		{ "%pd", nullptr, "          (null)" },
	};
	CHECK_TABLE(cases);
}

// Objects of subsystems not built yet print as missing ones; device-tree
// nodes never exist here.
TEST(PointerExtensions, ObjectsThatDoNotExist)
{
	static const int object = 0;
	const text_case cases[] = {
		{ "%pOF", &object, "(!OF)" },
		{ "%pg", &object, "(null)" },
		{ "%pC", &object, "(null)" },
		{ "%pCn", &object, "(null)" },
		{ "%pOF", nullptr, "          (null)" },
	};
	CHECK_TABLE(cases);
	EXPECT_EQ(fmt("%pOx", &object), fmt("%p", &object)) << "other %pO letters hash";
	EXPECT_EQ(fmt("%pIx", &object), fmt("%p", &object)) << "other %pI letters hash";
}

} // namespace
