// Boot-time patching on byte buffers: alternative sites (absent and
// present features, call and jump fix-ups, padding, several records for
// one site), the no-op tables, paravirtual sites over a fake patcher, and
// the lock-prefix switch.  The text writers here record each write and
// store it plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <asm/alternative.h>
#include <asm/cpufeature.h>
#include <asm/nops.h>
#include <asm/paravirt.h>
#include <asm/processor.h>
#include <asm/text-patching.h>
#include <tarel/cpumask.h>
#include <tarel/mutex.h>

namespace {

struct Write {
	void *addr;
	std::vector<u8> bytes;
};
std::vector<Write> early_writes, live_writes;

} // namespace

extern "C" {
// Entry-code targets of the paravirtual tables, which the test links for
// pv_init_ops; only their addresses are taken.
void native_iret(void) {}
void native_usergs_sysret64(void) {}
void native_load_gs_index(unsigned int) {}

DEFINE_MUTEX(text_mutex);

void *text_poke_early(void *addr, const void *opcode, size_t len)
{
	early_writes.push_back({ addr, std::vector<u8>((const u8 *)opcode, (const u8 *)opcode + len) });
	memcpy(addr, opcode, len);
	return addr;
}

void *text_poke(void *addr, const void *opcode, size_t len)
{
	EXPECT_TRUE(mutex_is_locked(&text_mutex)) << "live text written without text_mutex";
	live_writes.push_back({ addr, std::vector<u8>((const u8 *)opcode, (const u8 *)opcode + len) });
	memcpy(addr, opcode, len);
	return addr;
}
}

namespace {

using Bytes = std::vector<u8>;

// Two bits the fixture sets and clears in the boot processor's record.
constexpr u16 kHave = X86_FEATURE_POPCNT;
constexpr u16 kLack = X86_FEATURE_SMAP;
constexpr u16 kHaveBug = X86_BUG(3);

Bytes nops(const unsigned char *const *table, unsigned n)
{
	return Bytes(table[n], table[n] + n);
}

Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

Bytes rel32(u8 opcode, s32 displ)
{
	u32 d = (u32)displ;
	return { opcode, (u8)d, (u8)(d >> 8), (u8)(d >> 16), (u8)(d >> 24) };
}

// Records, sites and replacements in one block, so that the records'
// 32-bit offsets reach them as in an image.
struct Image {
	struct alt_instr recs[4];
	u8 text[1024];
	u8 repl[1024];
	unsigned nrecs = 0;

	Image() { memset(text, 0xcc, sizeof(text)); }

	// A site at text[off] holding `site` and a replacement at repl[roff].
	struct alt_instr *add(unsigned off, const Bytes &site, unsigned pad, unsigned roff,
			      const Bytes &replacement, u16 cpuid)
	{
		struct alt_instr *a = &recs[nrecs++];
		memcpy(text + off, site.data(), site.size());
		std::copy(replacement.begin(), replacement.end(), repl + roff);
		a->instr_offset = (s32)((u8 *)(text + off) - (u8 *)&a->instr_offset);
		a->repl_offset = (s32)((u8 *)(repl + roff) - (u8 *)&a->repl_offset);
		a->cpuid = cpuid;
		a->instrlen = (u8)site.size();
		a->replacementlen = (u8)replacement.size();
		a->padlen = (u8)pad;
		return a;
	}

	void apply() { apply_alternatives(recs, recs + nrecs); }
	Bytes at(unsigned off, unsigned len) const { return Bytes(text + off, text + off + len); }
};

class Patching : public ::testing::Test {
protected:
	void SetUp() override
	{
		memcpy(saved_caps, boot_cpu_data.x86_capability, sizeof(saved_caps));
		set_cpu_cap(&boot_cpu_data, kHave);
		set_cpu_cap(&boot_cpu_data, kHaveBug);
		clear_cpu_cap(&boot_cpu_data, kLack);
		saved_vendor = boot_cpu_data.x86_vendor;
		saved_family = boot_cpu_data.x86;
		saved_model = boot_cpu_data.x86_model;
		saved_nops = ideal_nops;
		ideal_nops = k8_nops;
		early_writes.clear();
		live_writes.clear();
	}

	void TearDown() override
	{
		memcpy(boot_cpu_data.x86_capability, saved_caps, sizeof(saved_caps));
		boot_cpu_data.x86_vendor = saved_vendor;
		boot_cpu_data.x86 = saved_family;
		boot_cpu_data.x86_model = saved_model;
		ideal_nops = saved_nops;
	}

	u32 saved_caps[NCAPINTS + NBUGINTS];
	u8 saved_vendor, saved_family, saved_model;
	const unsigned char *const *saved_nops;
};

using AlternativesAbsent = Patching;

TEST_F(AlternativesAbsent, OnlyAllSingleByteNopPaddingChanges)
{
	const Bytes body = { 0x48, 0x89, 0xc7 }; // mov %rax,%rdi
	struct Case {
		const char *what;
		Bytes padding;
		Bytes want_padding;
	};
	const Case cases[] = {
		{ "no padding", {}, {} },
		{ "one 0x90 is already the best no-op", { 0x90 }, { 0x90 } },
		{ "padding with a foreign byte stays", { 0x90, 0x90, 0xcc, 0x90 }, { 0x90, 0x90, 0xcc, 0x90 } },
		{ "six 0x90 become one 6-byte no-op", Bytes(6, 0x90), nops(k8_nops, 6) },
		{ "eleven 0x90 become 8 + 3", Bytes(11, 0x90), cat(nops(k8_nops, 8), nops(k8_nops, 3)) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img;
		img.add(16, cat(body, c.padding), c.padding.size(), 0, { 0x0f, 0x01, 0xcb }, kLack);
		img.apply();
		EXPECT_EQ(img.at(16, body.size() + c.padding.size()), cat(body, c.want_padding));
		EXPECT_EQ(img.text[15], 0xcc);
		EXPECT_EQ(img.text[16 + body.size() + c.padding.size()], 0xcc);
	}
	// The padding is rewritten in place, never through the text writer.
	EXPECT_TRUE(early_writes.empty());
}

using AlternativesPresent = Patching;

TEST_F(AlternativesPresent, ReplacementFillsTheSiteWithIdealNops)
{
	struct Case {
		const char *what;
		Bytes replacement;
		unsigned site_len;
	};
	const Case cases[] = {
		{ "same length", { 0x0f, 0x01, 0xcb }, 3 },
		{ "shorter: the rest is no-ops", { 0x0f, 0x01, 0xcb }, 8 },
		{ "empty: all no-ops", {}, 5 },
		{ "longer than one no-op", { 0xf3, 0x48, 0x0f, 0xb8, 0xc7 }, 15 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img;
		img.add(32, Bytes(c.site_len, 0x90), 0, 0, c.replacement, kHave);
		img.apply();
		Bytes want = c.replacement;
		unsigned rest = c.site_len - c.replacement.size();
		while (rest) {
			unsigned n = rest > 8 ? 8 : rest;
			want = cat(want, nops(k8_nops, n));
			rest -= n;
		}
		EXPECT_EQ(img.at(32, c.site_len), want);
		ASSERT_EQ(early_writes.size(), 1u);
		EXPECT_EQ(early_writes[0].addr, img.text + 32);
		EXPECT_EQ(early_writes[0].bytes.size(), c.site_len);
		early_writes.clear();
	}
}

TEST_F(AlternativesPresent, BugBitsSelectLikeFeatureBits)
{
	Image img;
	img.add(0, { 0x90, 0x90, 0x90 }, 3, 0, { 0x0f, 0xae, 0xf0 }, kHaveBug); // mfence
	img.apply();
	EXPECT_EQ(img.at(0, 3), (Bytes{ 0x0f, 0xae, 0xf0 }));
}

TEST_F(AlternativesPresent, CallReachesItsTargetFromTheSite)
{
	Image img;
	// In the replacement area the call goes to repl + 5 + 0x100.
	const u8 *target = img.repl + 64 + 5 + 0x100;
	img.add(100, Bytes(5, 0x90), 0, 64, rel32(0xe8, 0x100), kHave);
	img.apply();
	EXPECT_EQ(img.text[100], 0xe8);
	s32 d;
	memcpy(&d, img.text + 101, 4);
	EXPECT_EQ(img.text + 100 + 5 + d, target);
}

TEST_F(AlternativesPresent, JumpsAreRecomputedForTheSite)
{
	struct Case {
		const char *what;
		long target; // relative to the site's first byte
		bool short_form;
	};
	const Case cases[] = {
		{ "just behind the site", 5, true },
		{ "furthest short jump", 129, true },
		{ "one byte too far", 130, false },
		{ "backward always long", -40, false },
		{ "to the site itself", 0, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img;
		const unsigned site = 300, roff = 700;
		u8 *site_addr = img.text + site;
		u8 *repl_addr = img.repl + roff;
		s32 displ = (s32)((site_addr + c.target) - (repl_addr + 5));
		img.add(site, Bytes(5, 0x90), 0, roff, rel32(0xe9, displ), kHave);
		img.apply();
		if (c.short_form)
			EXPECT_EQ(img.at(site, 5), cat({ 0xeb, (u8)(c.target - 2) }, nops(k8_nops, 3)));
		else
			EXPECT_EQ(img.at(site, 5), rel32(0xe9, (s32)(c.target - 5)));
	}
}

TEST_F(AlternativesPresent, BranchesInOtherLengthsAreCopiedAsTheyAre)
{
	Image img;
	// A 2-byte jump and a call inside a longer replacement keep their
	// bytes (the build never puts them there).
	img.add(0, Bytes(2, 0x90), 0, 0, { 0xeb, 0x10 }, kHave);
	const Bytes longer = cat({ 0x90 }, rel32(0xe8, 0x20));
	img.add(8, Bytes(6, 0x90), 0, 16, longer, kHave);
	img.apply();
	EXPECT_EQ(img.at(0, 2), (Bytes{ 0xeb, 0x10 }));
	EXPECT_EQ(img.at(8, 6), longer);
}

TEST_F(AlternativesPresent, LaterRecordOfOneSiteWins)
{
	struct Case {
		const char *what;
		u16 first, second;
		Bytes want;
	};
	const Bytes site = { 0x0f, 0xae, 0x20 }; // the generic form
	const Case cases[] = {
		{ "both present: the second", kHave, kHaveBug, { 0x0f, 0xae, 0x30 } },
		{ "only the first", kHave, kLack, { 0x0f, 0xae, 0x28 } },
		{ "only the second", kLack, kHave, { 0x0f, 0xae, 0x30 } },
		{ "neither", kLack, kLack, site },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img;
		img.add(0, site, 0, 0, { 0x0f, 0xae, 0x28 }, c.first);
		img.add(0, site, 0, 8, { 0x0f, 0xae, 0x30 }, c.second);
		img.apply();
		EXPECT_EQ(img.at(0, 3), c.want);
	}
}

TEST_F(AlternativesPresent, ImpossibleRecordsStopTheKernel)
{
	Image img;
	struct alt_instr *a = img.add(0, Bytes(5, 0x90), 0, 0, { 0x90 }, kHave);
	a->instrlen = 255;
	EXPECT_DEATH(img.apply(), "BUG");

	Image img2;
	img2.add(0, Bytes(5, 0x90), 0, 0, { 0x90 }, (NCAPINTS + NBUGINTS) * 32);
	EXPECT_DEATH(img2.apply(), "BUG");
}

using Nops = Patching;

TEST_F(Nops, LongRunsAreEightByteNopsThenTheRest)
{
	for (const unsigned char *const *table : { p6_nops, k8_nops }) {
		ideal_nops = table;
		u8 buf[13];
		add_nops(buf, sizeof(buf));
		EXPECT_EQ(Bytes(buf, buf + 13), cat(nops(table, 8), nops(table, 5)));
	}
}

TEST_F(Nops, AtomicFiveByteForms)
{
	EXPECT_EQ(Bytes(p6_nops[NOP_ATOMIC5], p6_nops[NOP_ATOMIC5] + 5),
		  (Bytes{ 0x0f, 0x1f, 0x44, 0x00, 0x00 }));
	EXPECT_EQ(Bytes(k8_nops[NOP_ATOMIC5], k8_nops[NOP_ATOMIC5] + 5),
		  (Bytes{ 0x66, 0x66, 0x66, 0x66, 0x90 }));
	EXPECT_EQ(Bytes(k8_nops[5], k8_nops[5] + 5), (Bytes{ 0x66, 0x66, 0x90, 0x66, 0x90 }));
	EXPECT_EQ(Bytes(p6_nops[8], p6_nops[8] + 8),
		  (Bytes{ 0x0f, 0x1f, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00 }));
}

TEST_F(Nops, IdealTableFollowsVendorFamilyAndModel)
{
	struct Case {
		u8 vendor, family, model;
		const unsigned char *const *want;
	};
	const Case cases[] = {
		{ X86_VENDOR_INTEL, 6, 0x0e, p6_nops },
		{ X86_VENDOR_INTEL, 6, 0x0f, k8_nops },
		{ X86_VENDOR_INTEL, 6, 0x1a, k8_nops }, // Nehalem
		{ X86_VENDOR_INTEL, 6, 0x1c, p6_nops },
		{ X86_VENDOR_INTEL, 6, 0x26, p6_nops },
		{ X86_VENDOR_INTEL, 6, 0x27, p6_nops },
		{ X86_VENDOR_INTEL, 6, 0x2f, k8_nops },
		{ X86_VENDOR_INTEL, 6, 0x30, p6_nops },
		{ X86_VENDOR_INTEL, 6, 0x5e, p6_nops }, // Skylake
		{ X86_VENDOR_INTEL, 15, 0x1a, p6_nops },
		{ X86_VENDOR_AMD, 0x0f, 0x6b, k8_nops },
		{ X86_VENDOR_AMD, 0x10, 0x02, p6_nops },
		{ X86_VENDOR_AMD, 0x17, 0x01, p6_nops },
		{ 5, 6, 0x0f, k8_nops },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(::testing::Message() << "vendor " << (int)c.vendor << " family "
						  << (int)c.family << " model " << (int)c.model);
		boot_cpu_data.x86_vendor = c.vendor;
		boot_cpu_data.x86 = c.family;
		boot_cpu_data.x86_model = c.model;
		ideal_nops = nullptr;
		arch_init_ideal_nops();
		EXPECT_EQ(ideal_nops, c.want);
	}
}

// A patcher that writes `fake_used` bytes of 0xa0 + i and notes its call.
unsigned fake_used;
struct PatchCall {
	u8 type;
	u16 clobbers;
	unsigned long addr;
	unsigned len;
	Bytes seen;
};
std::vector<PatchCall> patch_calls;

unsigned fake_patch(u8 type, u16 clobbers, void *insnbuf, unsigned long addr, unsigned len)
{
	patch_calls.push_back({ type, clobbers, addr, len, Bytes((u8 *)insnbuf, (u8 *)insnbuf + len) });
	for (unsigned i = 0; i < fake_used; i++)
		((u8 *)insnbuf)[i] = (u8)(0xa0 + i);
	return fake_used;
}

class Paravirt : public Patching {
protected:
	void SetUp() override
	{
		Patching::SetUp();
		saved_patch = pv_init_ops.patch;
		pv_init_ops.patch = fake_patch;
		patch_calls.clear();
	}
	void TearDown() override
	{
		pv_init_ops.patch = saved_patch;
		Patching::TearDown();
	}
	decltype(pv_init_ops.patch) saved_patch;
};

TEST_F(Paravirt, PatcherBytesThenNopsToTheSiteLength)
{
	u8 text[64];
	memset(text, 0xff, sizeof(text));
	// ff 14 25 <abs32>: an indirect call through a slot.
	const Bytes call = { 0xff, 0x14, 0x25, 0x10, 0x20, 0x30, 0x40 };
	memcpy(text + 8, call.data(), call.size());
	struct paravirt_patch_site sites[2] = {
		{ text + 8, 42, 7, CLBR_ANY },
		{ text + 32, 7, 12, CLBR_NONE },
	};
	fake_used = 3;
	apply_paravirt(sites, sites + 2);
	ASSERT_EQ(patch_calls.size(), 2u);
	EXPECT_EQ(patch_calls[0].type, 42);
	EXPECT_EQ(patch_calls[0].clobbers, CLBR_ANY);
	EXPECT_EQ(patch_calls[0].addr, (unsigned long)(text + 8));
	EXPECT_EQ(patch_calls[0].seen, call) << "the patcher sees the site's current bytes";
	EXPECT_EQ(patch_calls[1].len, 12u);
	EXPECT_EQ(Bytes(text + 8, text + 15), cat({ 0xa0, 0xa1, 0xa2 }, nops(k8_nops, 4)));
	EXPECT_EQ(Bytes(text + 32, text + 44),
		  cat(cat({ 0xa0, 0xa1, 0xa2 }, nops(k8_nops, 8)), nops(k8_nops, 1)));
	EXPECT_EQ(text[15], 0xff);
	EXPECT_EQ(text[44], 0xff);
}

TEST_F(Paravirt, ImpossibleSitesStopTheKernel)
{
	u8 text[300] = {};
	struct paravirt_patch_site too_long = { text, 1, 255, CLBR_ANY };
	fake_used = 0;
	EXPECT_DEATH(apply_paravirt(&too_long, &too_long + 1), "BUG");

	struct paravirt_patch_site site = { text, 1, 4, CLBR_ANY };
	fake_used = 5;
	EXPECT_DEATH(apply_paravirt(&site, &site + 1), "BUG");
}

// A text range with lock prefixes and its table.
struct LockImage {
	s32 locks[6];
	u8 text[64];

	LockImage()
	{
		memset(text, 0x90, sizeof(text));
		for (unsigned off : { 4u, 20u, 40u })
			text[off] = 0xf0;
		text[63] = 0xf0; // recorded, but outside the registered range
		locks[0] = entry(0, 4);
		locks[1] = 0; // fill
		locks[2] = entry(2, 20);
		locks[3] = entry(3, 40);
		locks[4] = entry(4, 63);
		locks[5] = 0;
	}
	s32 entry(unsigned i, unsigned off) { return (s32)((u8 *)&text[off] - (u8 *)&locks[i]); }
	void add(struct module *mod)
	{
		alternatives_smp_module_add(mod, "test", locks, locks + 6, text, text + 60);
	}
};

class LockPrefixes : public Patching {
protected:
	void SetUp() override
	{
		Patching::SetUp();
		cpumask_copy(&saved_possible, cpu_possible_mask);
		cpumask_copy(&saved_online, cpu_online_mask);
		saved_uniproc = uniproc_patched;
		set_possible(4);
		cpumask_clear(&__cpu_online_mask);
		cpumask_set_cpu(0, &__cpu_online_mask);
		set_cpu_cap(&boot_cpu_data, X86_FEATURE_UP);
		set_cpu_cap(&cpu_data(0), X86_FEATURE_UP);
	}
	void TearDown() override
	{
		cpumask_copy(&__cpu_possible_mask, &saved_possible);
		cpumask_copy(&__cpu_online_mask, &saved_online);
		uniproc_patched = saved_uniproc;
		clear_cpu_cap(&cpu_data(0), X86_FEATURE_UP);
		Patching::TearDown();
	}
	static void set_possible(unsigned n)
	{
		cpumask_clear(&__cpu_possible_mask);
		for (unsigned i = 0; i < n; i++)
			cpumask_set_cpu(i, &__cpu_possible_mask);
	}
	static Bytes prefixes(const LockImage &img)
	{
		return { img.text[4], img.text[20], img.text[40], img.text[63] };
	}
	struct cpumask saved_possible, saved_online;
	bool saved_uniproc;
};

TEST_F(LockPrefixes, SwitchedToUniprocessorAndBack)
{
	LockImage img;
	struct module *mod = (struct module *)&img;

	uniproc_patched = true;
	img.add(mod);
	EXPECT_EQ(prefixes(img), (Bytes{ 0x3e, 0x3e, 0x3e, 0xf0 }))
		<< "the zero entries and the byte outside the range are skipped";
	EXPECT_EQ(live_writes.size(), 3u);

	{
		mutex_guard g(&text_mutex);
		for (unsigned off : { 4u, 20u, 40u })
			EXPECT_EQ(alternatives_text_reserved(img.text + off, img.text + off), 1) << off;
		EXPECT_EQ(alternatives_text_reserved(img.text + 5, img.text + 5), 0);
		EXPECT_EQ(alternatives_text_reserved(img.text + 5, img.text + 19), 0);
		EXPECT_EQ(alternatives_text_reserved(img.text + 5, img.text + 20), 1);
		EXPECT_EQ(alternatives_text_reserved(img.text + 41, img.text + 59), 0);
	}

	// The same direction again writes nothing.
	live_writes.clear();
	uniproc_patched = true;
	{
		int other;
		alternatives_smp_module_add((struct module *)&other, "other", img.locks, img.locks + 6,
					    img.text, img.text + 60);
		EXPECT_TRUE(live_writes.empty());
		alternatives_smp_module_del((struct module *)&other);
	}

	alternatives_enable_smp();
	EXPECT_EQ(prefixes(img), (Bytes{ 0xf0, 0xf0, 0xf0, 0xf0 }));
	EXPECT_FALSE(uniproc_patched);
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_UP));
	EXPECT_FALSE(cpu_has(&cpu_data(0), X86_FEATURE_UP));

	// Already in SMP form: nothing more.
	live_writes.clear();
	alternatives_enable_smp();
	EXPECT_TRUE(live_writes.empty());

	// The record stays until its range goes.
	{
		mutex_guard g(&text_mutex);
		EXPECT_EQ(alternatives_text_reserved(img.text + 4, img.text + 4), 1);
	}
	alternatives_smp_module_del(mod);
	{
		mutex_guard g(&text_mutex);
		EXPECT_EQ(alternatives_text_reserved(img.text, img.text + 63), 0);
	}
}

TEST_F(LockPrefixes, OnePossibleProcessorSwitchesWithoutRecording)
{
	LockImage img;
	set_possible(1);
	uniproc_patched = true;
	img.add((struct module *)&img);
	EXPECT_EQ(prefixes(img), (Bytes{ 0x3e, 0x3e, 0x3e, 0xf0 }));
	{
		mutex_guard g(&text_mutex);
		EXPECT_EQ(alternatives_text_reserved(img.text, img.text + 63), 0);
	}
	EXPECT_DEATH(alternatives_enable_smp(), "BUG");
}

TEST_F(LockPrefixes, NothingWhileTheImageKeepsItsPrefixes)
{
	LockImage img;
	uniproc_patched = false;
	img.add((struct module *)&img);
	EXPECT_EQ(prefixes(img), (Bytes{ 0xf0, 0xf0, 0xf0, 0xf0 }));
	EXPECT_TRUE(live_writes.empty());
	mutex_guard g(&text_mutex);
	EXPECT_EQ(alternatives_text_reserved(img.text, img.text + 63), 0);
}

TEST_F(LockPrefixes, SecondProcessorOnlineWhileSwitchingIsABug)
{
	LockImage img;
	uniproc_patched = true;
	img.add((struct module *)&img);
	cpumask_set_cpu(1, &__cpu_online_mask);
	EXPECT_DEATH(alternatives_enable_smp(), "BUG");
	cpumask_clear_cpu(1, &__cpu_online_mask);
	alternatives_smp_module_del((struct module *)&img);
}

} // namespace
