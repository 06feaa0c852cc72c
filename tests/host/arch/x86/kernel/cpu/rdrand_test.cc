// The RDRAND self-test over a scripted instruction: a processor whose
// instruction never delivers loses the flag, and the message comes once
// per boot; one that delivers within its ten tries keeps it.
#include <gtest/gtest.h>

#include <string>

#include "lib/klog_capture.h"

#include <asm/archrandom.h>
#include <asm/cpufeature.h>
#include <asm/processor.h>

#include "../../../../../../arch/x86/kernel/cpu/cpu.h"

namespace {

int tries, fail_first;

bool scripted_rdrand(unsigned long *v)
{
	*v = 42;
	return ++tries > fail_first;
}

int count_of(const std::string &text, const std::string &what)
{
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

TEST(Rdrand, SelfTestKeepsOrClearsTheFlag)
{
	struct {
		const char *what;
		bool has_flag;
		int fail_first; // tries that fail before every later one succeeds
		bool keeps_flag;
		int tries;
	} rows[] = {
		{ "never delivers", true, 1 << 30, false, 10 },
		{ "never delivers, again", true, 1 << 30, false, 10 },
		{ "delivers at the tenth try", true, 9, true, 17 },
		{ "always delivers", true, 0, true, 8 },
		{ "no instruction", false, 0, false, 0 },
	};

	tarel_host_rdrand = scripted_rdrand;
	klog::clear();
	for (const auto &r : rows) {
		struct cpuinfo_x86 c = {};
		if (r.has_flag)
			set_cpu_cap(&c, X86_FEATURE_RDRAND);
		tries = 0;
		fail_first = r.fail_first;
		x86_init_rdrand(&c);
		EXPECT_EQ(cpu_has(&c, X86_FEATURE_RDRAND), r.keeps_flag) << r.what;
		EXPECT_EQ(tries, r.tries) << r.what;
	}
	tarel_host_rdrand = nullptr;
	EXPECT_EQ(count_of(klog::text, "rdrand: disabled\n"), 1);
}

} // namespace
