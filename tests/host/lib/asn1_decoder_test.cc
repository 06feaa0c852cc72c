// The BER decoder on small hand-made machines (lengths, indefinite forms,
// nesting to the stack limit, the input limit, long tags, reserved
// opcodes, truncated machines and data, stacks left open, action
// results), the two RSA key machines byte for byte with the actions they
// call, and every prefix and seeded byte flips of a DER key decoding or
// failing without reading outside the input (each input is an exact heap
// copy under AddressSanitizer).
#include <gtest/gtest.h>

#include <tarel/asn1_ber_bytecode.h>
#include <tarel/asn1_decoder.h>
#include <tarel/errno.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../crypto/rsaprivkey.asn1.h"
#include "../../../crypto/rsapubkey.asn1.h"
#include "klog_capture.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Call {
	int action;
	unsigned char tag;
	Bytes value;
	size_t hdrlen;
};

struct Recorder {
	std::vector<Call> calls;
	int result = 0;
};

template <int N> int record(void *ctx, size_t hdrlen, unsigned char tag, const void *v, size_t vlen)
{
	Recorder *r = static_cast<Recorder *>(ctx);
	const unsigned char *p = static_cast<const unsigned char *>(v);
	r->calls.push_back({ N, tag, Bytes(p, p + vlen), hdrlen });
	return r->result;
}

const asn1_action_t recorders[] = { record<0>, record<1>, record<2>, record<3> };

// Decodes data from an exact heap copy.
int decode(const Bytes &machine, const Bytes &data, Recorder *r)
{
	std::unique_ptr<unsigned char[]> m(new unsigned char[machine.size() ? machine.size() : 1]);
	std::unique_ptr<unsigned char[]> d(new unsigned char[data.size() ? data.size() : 1]);
	if (!machine.empty())
		memcpy(m.get(), machine.data(), machine.size());
	if (!data.empty())
		memcpy(d.get(), data.data(), data.size());
	const asn1_decoder dec = { m.get(), machine.size(), recorders };
	return asn1_ber_decoder(&dec, r, d.get(), data.size());
}

// SEQUENCE { INTEGER (action 0) }
const Bytes seq_int = { ASN1_OP_MATCH, 0x30, ASN1_OP_MATCH_ACT, 0x02, 0, ASN1_OP_END_SEQ,
			ASN1_OP_COMPLETE };

Bytes nested(int depth)
{
	Bytes m, d;
	for (int i = 0; i < depth; i++) {
		m.push_back(ASN1_OP_MATCH);
		m.push_back(0x30);
	}
	for (int i = 0; i < depth; i++)
		m.push_back(ASN1_OP_END_SEQ);
	m.push_back(ASN1_OP_COMPLETE);
	return m;
}

Bytes nested_data(int depth)
{
	Bytes d;
	for (int i = 0; i < depth; i++) {
		d.push_back(0x30);
		d.push_back((unsigned char)(2 * (depth - 1 - i)));
	}
	return d;
}

TEST(Asn1Decoder, MachinesAndData)
{
	// SEQUENCE { ANY (action 0), INTEGER (action 1) }
	const Bytes any_then_int = { ASN1_OP_MATCH, 0x30, ASN1_OP_MATCH_ANY_ACT, 0,
				     ASN1_OP_MATCH_ACT, 0x02, 1, ASN1_OP_END_SEQ, ASN1_OP_COMPLETE };
	const Bytes any = { ASN1_OP_MATCH_ANY_ACT, 0, ASN1_OP_COMPLETE };
	Bytes big(65536, 0);
	big[0] = 0x30;

	struct Case {
		const char *what;
		Bytes machine, data;
		int err;
		size_t calls;
		const char *log;
	} const cases[] = {
		{ "a definite SEQUENCE", seq_int, { 0x30, 0x03, 0x02, 0x01, 0x05 }, 0, 1, nullptr },
		{ "data after the outer element are ignored", seq_int,
		  { 0x30, 0x03, 0x02, 0x01, 0x05, 0xff, 0xff }, 0, 1, nullptr },
		{ "a two-byte length", seq_int, { 0x30, 0x82, 0x00, 0x03, 0x02, 0x01, 0x05 }, 0, 1,
		  nullptr },
		{ "length byte 0x83 though the data are present", seq_int,
		  { 0x30, 0x83, 0x00, 0x00, 0x03, 0x02, 0x01, 0x05 }, -EBADMSG, 0, nullptr },
		{ "a primitive with indefinite length", any, { 0x02, 0x80, 0x01, 0x00, 0x00 },
		  -EBADMSG, 0, nullptr },
		{ "a constructed one ending 00 00", seq_int,
		  { 0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00 }, 0, 1, nullptr },
		{ "an indefinite one without its end", seq_int, { 0x30, 0x80, 0x02, 0x01, 0x05, 0x01 },
		  -EBADMSG, 1, nullptr },
		{ "an indefinite element taken whole, then the next", any_then_int,
		  { 0x30, 0x0a, 0x30, 0x80, 0x02, 0x01, 0x07, 0x00, 0x00, 0x02, 0x01, 0x09 }, 0, 2,
		  nullptr },
		{ "ten nested elements", nested(10), nested_data(10), 0, 0, nullptr },
		{ "eleven nested elements", nested(11), nested_data(11), -EBADMSG, 0, nullptr },
		{ "65536 bytes", any, big, -EMSGSIZE, 0, nullptr },
		{ "a long tag", any, { 0x1f, 0x01, 0x00 }, -EBADMSG, 0, nullptr },
		{ "a reserved opcode", { 6, ASN1_OP_COMPLETE }, { 0x02, 0x00 }, -EBADMSG, 0,
		  "ASN.1 decoder error: Found reserved opcode (6) pc=0" },
		{ "an opcode beyond the table", { 0x29 }, { 0x02, 0x00 }, -EBADMSG, 0,
		  "Found reserved opcode (41) pc=0" },
		{ "a truncated machine", { ASN1_OP_MATCH_ACT, 0x02 }, { 0x02, 0x00 }, -EBADMSG, 0,
		  nullptr },
		{ "a machine that runs off its end", { ASN1_OP_MATCH_ANY }, { 0x02, 0x00 }, -EBADMSG,
		  0, nullptr },
		{ "data ending inside a header", seq_int, { 0x30 }, -EBADMSG, 0, nullptr },
		{ "data ending inside a long length", seq_int, { 0x30, 0x82, 0x00 }, -EBADMSG, 0,
		  nullptr },
		{ "a length past the data", seq_int, { 0x30, 0x04, 0x02, 0x01, 0x05 }, -EBADMSG, 0,
		  nullptr },
		{ "an unexpected tag", seq_int, { 0x31, 0x03, 0x02, 0x01, 0x05 }, -EBADMSG, 0,
		  nullptr },
		{ "a constructed INTEGER where a primitive is asked", seq_int,
		  { 0x30, 0x03, 0x22, 0x01, 0x05 }, -EBADMSG, 0, nullptr },
		{ "contents shorter than the SEQUENCE", seq_int,
		  { 0x30, 0x04, 0x02, 0x01, 0x05, 0x00 }, -EBADMSG, 1, nullptr },
		{ "a sub-grammar left open at completion",
		  { ASN1_OP_MATCH_JUMP, 0x30, 3, ASN1_OP_COMPLETE }, { 0x30, 0x00 }, -EBADMSG, 0,
		  "ASN.1 decoder error: Stacks not empty at completion (1, 1)" },
		{ "a return with no jump", { ASN1_OP_RETURN }, { 0x02, 0x00 }, -EBADMSG, 0, nullptr },
		{ "an end with nothing open", { ASN1_OP_END_SEQ }, { 0x02, 0x00 }, -EBADMSG, 0,
		  nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Recorder r;
		klog::clear();
		EXPECT_EQ(decode(c.machine, c.data, &r), c.err);
		EXPECT_EQ(r.calls.size(), c.calls);
		if (c.log) {
			EXPECT_NE(klog::text.find(c.log), std::string::npos) << klog::text;
		}
	}
}

TEST(Asn1Decoder, ActionsSeeContentsAndStopDecoding)
{
	const Bytes any_then_int = { ASN1_OP_MATCH, 0x30, ASN1_OP_MATCH_ANY_ACT, 0,
				     ASN1_OP_MATCH_ACT, 0x02, 1, ASN1_OP_END_SEQ_ACT, 2,
				     ASN1_OP_COMPLETE };
	Recorder r;
	ASSERT_EQ(decode(any_then_int,
			 { 0x30, 0x0a, 0x30, 0x80, 0x02, 0x01, 0x07, 0x00, 0x00, 0x02, 0x01, 0x09 },
			 &r),
		  0);
	ASSERT_EQ(r.calls.size(), 3u);
	EXPECT_EQ(r.calls[0].tag, 0x30);
	EXPECT_EQ(r.calls[0].value, (Bytes{ 0x02, 0x01, 0x07 })) << "contents before the EOC pair";
	EXPECT_EQ(r.calls[0].hdrlen, 2u);
	EXPECT_EQ(r.calls[1].value, (Bytes{ 0x09 }));
	EXPECT_EQ(r.calls[2].tag, 0) << "an end action gets tag 0";
	EXPECT_EQ(r.calls[2].value.size(), 10u) << "and the whole contents";

	// A negative action result is returned unchanged.
	Recorder stop;
	stop.result = -129;
	EXPECT_EQ(decode(seq_int, { 0x30, 0x03, 0x02, 0x01, 0x05 }, &stop), -129);
	EXPECT_EQ(stop.calls.size(), 1u);
}

// --- The RSA key machines ---

struct RsaRecorder {
	std::vector<std::pair<std::string, Bytes>> calls;
};

RsaRecorder *rsa_rec;

int note(const char *name, const void *v, size_t vlen)
{
	const unsigned char *p = static_cast<const unsigned char *>(v);
	rsa_rec->calls.push_back({ name, Bytes(p, p + vlen) });
	return 0;
}

} // namespace

extern "C" {
#define RECORDING_ACTION(name)                                                            \
	int rsa_get_##name(void *, size_t, unsigned char, const void *v, size_t vlen)     \
	{                                                                                 \
		return note(#name, v, vlen);                                              \
	}
RECORDING_ACTION(n)
RECORDING_ACTION(e)
RECORDING_ACTION(d)
RECORDING_ACTION(p)
RECORDING_ACTION(q)
RECORDING_ACTION(dp)
RECORDING_ACTION(dq)
RECORDING_ACTION(qinv)
}

namespace {

Bytes der_int(Bytes v)
{
	if (v[0] & 0x80)
		v.insert(v.begin(), 0x00);
	Bytes out = { 0x02, (unsigned char)v.size() };
	out.insert(out.end(), v.begin(), v.end());
	return out;
}

Bytes der_seq(const std::vector<Bytes> &items)
{
	Bytes body;
	for (const Bytes &i : items)
		body.insert(body.end(), i.begin(), i.end());
	Bytes out = { 0x30 };
	if (body.size() >= 0x80)
		out.push_back(0x81);
	out.push_back((unsigned char)body.size());
	out.insert(out.end(), body.begin(), body.end());
	return out;
}

const Bytes n_bytes = { 0xc3, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x89 };

int decode_with(const asn1_decoder *dec, const Bytes &data, RsaRecorder *rec)
{
	std::unique_ptr<unsigned char[]> d(new unsigned char[data.size() ? data.size() : 1]);
	if (!data.empty())
		memcpy(d.get(), data.data(), data.size());
	rsa_rec = rec;
	return asn1_ber_decoder(dec, nullptr, d.get(), data.size());
}

TEST(RsaKeyMachines, ByteForByte)
{
	const Bytes pub = { 0x00, 0x30, 0x02, 0x02, 0x01, 0x02, 0x02, 0x00, 0x20, 0x1d };
	ASSERT_EQ(rsapubkey_decoder.machlen, 10u);
	EXPECT_EQ(Bytes(rsapubkey_decoder.machine, rsapubkey_decoder.machine + 10), pub);
	EXPECT_EQ(rsapubkey_decoder.actions[1], rsa_get_n);
	EXPECT_EQ(rsapubkey_decoder.actions[0], rsa_get_e);

	const Bytes priv = { 0x00, 0x30, 0x00, 0x02, 0x02, 0x02, 4, 0x02, 0x02, 3,
			     0x02, 0x02, 0,    0x02, 0x02, 5,    0x02, 0x02, 6,    0x02,
			     0x02, 1,    0x02, 0x02, 2,    0x02, 0x02, 7,    0x20, 0x1d };
	ASSERT_EQ(rsaprivkey_decoder.machlen, 30u);
	EXPECT_EQ(Bytes(rsaprivkey_decoder.machine, rsaprivkey_decoder.machine + 30), priv);
	const asn1_action_t order[] = { rsa_get_d, rsa_get_dp, rsa_get_dq, rsa_get_e,
					rsa_get_n, rsa_get_p,  rsa_get_q,  rsa_get_qinv };
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(rsaprivkey_decoder.actions[i], order[i]) << i;
}

TEST(RsaKeyMachines, ActionsInOrderWithSignBytes)
{
	RsaRecorder rec;
	Bytes pub = der_seq({ der_int(n_bytes), der_int({ 0x01, 0x00, 0x01 }) });
	pub.push_back(0x99); // after the outer SEQUENCE: ignored
	ASSERT_EQ(decode_with(&rsapubkey_decoder, pub, &rec), 0);
	ASSERT_EQ(rec.calls.size(), 2u);
	EXPECT_EQ(rec.calls[0].first, "n");
	Bytes signed_n = n_bytes;
	signed_n.insert(signed_n.begin(), 0x00);
	EXPECT_EQ(rec.calls[0].second, signed_n) << "the contents with the sign byte";
	EXPECT_EQ(rec.calls[1].first, "e");
	EXPECT_EQ(rec.calls[1].second, (Bytes{ 0x01, 0x00, 0x01 }));

	RsaRecorder prec;
	std::vector<Bytes> ints = { der_int({ 0x00 }) };
	for (unsigned char i = 1; i <= 8; i++)
		ints.push_back(der_int({ i, (unsigned char)(0x10 * i) }));
	ASSERT_EQ(decode_with(&rsaprivkey_decoder, der_seq(ints), &prec), 0);
	const char *names[] = { "n", "e", "d", "p", "q", "dp", "dq", "qinv" };
	ASSERT_EQ(prec.calls.size(), 8u);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(prec.calls[i].first, names[i]);
		EXPECT_EQ(prec.calls[i].second, (Bytes{ (unsigned char)(i + 1),
							(unsigned char)(0x10 * (i + 1)) }));
	}

	// A public key is not a private one.
	RsaRecorder bad;
	EXPECT_EQ(decode_with(&rsaprivkey_decoder, pub, &bad), -EBADMSG);
}

TEST(RsaKeyMachines, PrefixesAndFlipsStayInside)
{
	std::vector<Bytes> ints = { der_int({ 0x00 }) };
	Bytes big(64);
	for (size_t i = 0; i < big.size(); i++)
		big[i] = (unsigned char)(0x80 + i * 3);
	ints.push_back(der_int(big));
	for (int i = 0; i < 7; i++)
		ints.push_back(der_int(Bytes(big.begin(), big.begin() + 20 + i)));
	const Bytes key = der_seq(ints);

	RsaRecorder rec;
	for (size_t len = 0; len < key.size(); len++) {
		int err = decode_with(&rsaprivkey_decoder, Bytes(key.begin(), key.begin() + len), &rec);
		ASSERT_EQ(err, -EBADMSG) << "prefix of " << len;
	}
	ASSERT_EQ(decode_with(&rsaprivkey_decoder, key, &rec), 0);

	std::mt19937 rng(2026);
	for (int round = 0; round < 4000; round++) {
		Bytes k = key;
		int flips = 1 + round % 4;
		for (int f = 0; f < flips; f++)
			k[rng() % k.size()] ^= (unsigned char)(1 + rng() % 255);
		int err = decode_with(&rsaprivkey_decoder, k, &rec);
		ASSERT_TRUE(err == 0 || err == -EBADMSG) << err;
	}
}

} // namespace
