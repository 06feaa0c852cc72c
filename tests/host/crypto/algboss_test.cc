// The algorithm manager's name parser: a template name, then up to 31
// comma-separated arguments in parentheses, each an algorithm name (which
// may itself carry parenthesised arguments) or a number.
#include <gtest/gtest.h>

#include <crypto/algapi.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../crypto/internal.h"

namespace {

struct Arg {
	bool number;
	std::string name;
	u32 num;
};

struct Parsed {
	int err;
	std::string tmpl;
	std::vector<Arg> args;
};

Parsed parse(const std::string &name)
{
	auto param = std::make_unique<cryptomgr_param>();
	std::memset(param.get(), 0, sizeof(*param));
	Parsed out;

	out.err = cryptomgr_parse_name(param.get(), name.c_str());
	if (out.err)
		return out;
	out.tmpl = param->template_;
	for (int i = 1; param->tb[i]; i++) {
		rtattr *rta = param->tb[i];

		EXPECT_LE(i, 31);
		if (rta->rta_type == CRYPTOA_U32) {
			EXPECT_EQ(rta->rta_len, 8);
			out.args.push_back({ true, "", ((struct crypto_attr_u32 *)RTA_DATA(rta))->num });
		} else {
			EXPECT_EQ(rta->rta_type, CRYPTOA_ALG);
			EXPECT_EQ(rta->rta_len, 132);
			out.args.push_back({ false, ((struct crypto_attr_alg *)RTA_DATA(rta))->name, 0 });
		}
	}
	return out;
}

std::string args_of(int n)
{
	std::string s = "t(";
	for (int i = 0; i < n; i++)
		s += (i ? ",a" : "a") + std::to_string(i);
	return s + ")";
}

TEST(CryptomgrParse, AcceptedNames)
{
	struct Row {
		const char *name;
		const char *tmpl;
		std::vector<Arg> args;
	};
	const Row rows[] = {
		{ "hmac(sha256)", "hmac", { { false, "sha256", 0 } } },
		{ "pkcs1pad(rsa,sha256)", "pkcs1pad", { { false, "rsa", 0 }, { false, "sha256", 0 } } },
		{ "t(u(x),16)", "t", { { false, "u(x)", 0 }, { true, "", 16 } } },
		{ "t(u(v(w),y),z)", "t", { { false, "u(v(w),y)", 0 }, { false, "z", 0 } } },
		// A digit run with a letter is a name; a leading 0 reads octal.
		{ "t(0x10)", "t", { { false, "0x10", 0 } } },
		{ "t(010)", "t", { { true, "", 8 } } },
		{ "cbc-x_y(a-b_c)", "cbc-x_y", { { false, "a-b_c", 0 } } },
		// Nothing after the closing parenthesis is looked at.
		{ "t(a);junk(", "t", { { false, "a", 0 } } },
	};

	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Parsed p = parse(row.name);
		ASSERT_EQ(p.err, 0);
		EXPECT_EQ(p.tmpl, row.tmpl);
		ASSERT_EQ(p.args.size(), row.args.size());
		for (size_t i = 0; i < p.args.size(); i++) {
			EXPECT_EQ(p.args[i].number, row.args[i].number);
			EXPECT_EQ(p.args[i].name, row.args[i].name);
			EXPECT_EQ(p.args[i].num, row.args[i].num);
		}
	}
}

TEST(CryptomgrParse, RefusedNames)
{
	const char *const rows[] = {
		"sha256",   // no parenthesis
		"(sha256)", // no template name
		"t()",      // empty argument
		"t(a,)",    // empty last argument
		"t(a",      // the name ends after an argument
		"t(a(b)",   // unmatched parenthesis
		"t(a;b)",   // neither "," nor ")"
		"t(a)(b)x", // fine: stops at the first ")" -- checked below
	};

	for (size_t i = 0; i + 1 < sizeof(rows) / sizeof(rows[0]); i++) {
		SCOPED_TRACE(rows[i]);
		EXPECT_EQ(parse(rows[i]).err, -EINVAL);
	}
	EXPECT_EQ(parse(rows[7]).err, 0);
}

TEST(CryptomgrParse, ThirtyOneArgumentsAtMost)
{
	Parsed p = parse(args_of(31));
	ASSERT_EQ(p.err, 0);
	ASSERT_EQ(p.args.size(), 31u);
	EXPECT_EQ(p.args[30].name, "a30");

	EXPECT_EQ(parse(args_of(32)).err, -EINVAL);
}

} // namespace
