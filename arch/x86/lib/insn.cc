/* The x86 instruction decoder.
 *
 * Every read first checks that it stays within end_kaddr (the caller's
 * buffer, at most 15 bytes); a read that would not leaves the current
 * step at once with its "got" flag clear and the position where it was. */
#include <asm/inat.h>
#include <asm/insn.h>
#include <tarel/export.h>

namespace {

/* Reads a T at n bytes past the position, or fails. */
template <typename T> bool peek(const struct insn *insn, int n, T *out)
{
	if (insn->next_byte + n + sizeof(T) > insn->end_kaddr)
		return false;
	__builtin_memcpy(out, insn->next_byte + n, sizeof(T));
	return true;
}

template <typename T> bool get_next(struct insn *insn, T *out)
{
	if (!peek(insn, 0, out))
		return false;
	insn->next_byte += sizeof(T);
	return true;
}

void set_field(struct insn_field *p, insn_value_t v, unsigned char n)
{
	p->value = v;
	p->nbytes = n;
}

} // namespace

extern "C" {

void insn_init(struct insn *insn, const void *kaddr, int buf_len, int x86_64)
{
	/* Instructions longer than 15 bytes are invalid anyway. */
	if (buf_len > MAX_INSN_SIZE)
		buf_len = MAX_INSN_SIZE;
	if (buf_len < 0)
		buf_len = 0;

	__builtin_memset(insn, 0, sizeof(*insn));
	insn->kaddr = static_cast<const insn_byte_t *>(kaddr);
	insn->end_kaddr = insn->kaddr + buf_len;
	insn->next_byte = insn->kaddr;
	insn->x86_64 = x86_64 ? 1 : 0;
	insn->opnd_bytes = 4;
	insn->addr_bytes = x86_64 ? 8 : 4;
}
EXPORT_SYMBOL_GPL(insn_init);

void insn_get_prefixes(struct insn *insn)
{
	struct insn_field *prefixes = &insn->prefixes;
	insn_attr_t attr;
	insn_byte_t b, lb = 0;
	int i, nb = 0;

	if (prefixes->got)
		return;

	if (!peek(insn, 0, &b))
		return;
	attr = inat_get_opcode_attribute(b);
	while (inat_is_legacy_prefix(attr)) {
		/* A repeat is only counted. */
		for (i = 0; i < nb; i++)
			if (prefixes->bytes[i] == b)
				goto found;
		if (nb == 4)
			/* A fifth distinct prefix is left for the opcode. */
			break;
		prefixes->bytes[nb++] = b;
		if (inat_is_address_size_prefix(attr)) {
			if (insn->x86_64)
				insn->addr_bytes ^= 12; /* 8 <-> 4 */
			else
				insn->addr_bytes ^= 6; /* 4 <-> 2 */
		} else if (inat_is_operand_size_prefix(attr)) {
			insn->opnd_bytes ^= 6; /* 4 <-> 2 */
		}
found:
		prefixes->nbytes++;
		insn->next_byte++;
		lb = b;
		if (!peek(insn, 0, &b))
			return;
		attr = inat_get_opcode_attribute(b);
	}
	/* bytes[3] holds the last prefix; what it held moves to the last
	 * prefix's old slot. */
	if (lb && lb != prefixes->bytes[3]) {
		if (prefixes->bytes[3]) {
			b = prefixes->bytes[3];
			for (i = 0; i < nb; i++)
				if (prefixes->bytes[i] == lb)
					prefixes->bytes[i] = b;
		}
		prefixes->bytes[3] = lb;
	}

	/* REX, in 64-bit mode only. */
	if (insn->x86_64) {
		if (!peek(insn, 0, &b))
			return;
		attr = inat_get_opcode_attribute(b);
		if (inat_is_rex_prefix(attr)) {
			insn->rex_prefix.value = b;
			insn->rex_prefix.nbytes = 1;
			insn->next_byte++;
			if (X86_REX_W(b))
				insn->opnd_bytes = 8;
		}
	}
	insn->rex_prefix.got = 1;

	/* VEX or EVEX. */
	if (!peek(insn, 0, &b))
		return;
	attr = inat_get_opcode_attribute(b);
	if (inat_is_vex_prefix(attr)) {
		insn_byte_t b2;

		if (!peek(insn, 1, &b2))
			return;
		/* In 32-bit mode these are LES, LDS and BOUND unless the next
		 * byte's top bits are 11 (which those cannot encode). */
		if (!insn->x86_64 && X86_MODRM_MOD(b2) != 3)
			goto vex_end;
		insn->vex_prefix.bytes[0] = b;
		insn->vex_prefix.bytes[1] = b2;
		if (inat_is_evex_prefix(attr)) {
			if (!peek(insn, 2, &b2))
				return;
			insn->vex_prefix.bytes[2] = b2;
			if (!peek(insn, 3, &b2))
				return;
			insn->vex_prefix.bytes[3] = b2;
			insn->vex_prefix.nbytes = 4;
			insn->next_byte += 4;
			if (insn->x86_64 && X86_REX_W(insn->vex_prefix.bytes[2] >> 4))
				insn->opnd_bytes = 8;
		} else if (inat_is_vex3_prefix(attr)) {
			if (!peek(insn, 2, &b2))
				return;
			insn->vex_prefix.bytes[2] = b2;
			insn->vex_prefix.nbytes = 3;
			insn->next_byte += 3;
			if (insn->x86_64 && X86_REX_W(insn->vex_prefix.bytes[2] >> 4))
				insn->opnd_bytes = 8;
		} else {
			/* A three-byte-like form of the two-byte VEX, W = 0. */
			insn->vex_prefix.bytes[2] = b2 & 0x7f;
			insn->vex_prefix.nbytes = 2;
			insn->next_byte += 2;
		}
	}
vex_end:
	insn->vex_prefix.got = 1;
	prefixes->got = 1;
}
EXPORT_SYMBOL_GPL(insn_get_prefixes);

void insn_get_opcode(struct insn *insn)
{
	struct insn_field *opcode = &insn->opcode;
	insn_byte_t op;

	if (opcode->got)
		return;
	if (!insn->prefixes.got) {
		insn_get_prefixes(insn);
		if (!insn->prefixes.got)
			return;
	}

	if (!get_next(insn, &op))
		return;
	opcode->bytes[0] = op;
	opcode->nbytes = 1;

	if (insn_is_avx(insn)) {
		insn_byte_t m = insn_vex_m_bits(insn), p = insn_vex_p_bits(insn);

		insn->attr = inat_get_avx_attribute(op, m, p);
		if ((inat_must_evex(insn->attr) && !insn_is_evex(insn)) ||
		    (!inat_accept_vex(insn->attr) && !inat_is_group(insn->attr)))
			insn->attr = 0; /* invalid with this prefix */
		/* VEX opcodes have one byte. */
		opcode->got = 1;
		return;
	}

	insn->attr = inat_get_opcode_attribute(op);
	while (inat_is_escape(insn->attr)) {
		if (!get_next(insn, &op))
			return;
		opcode->bytes[opcode->nbytes++] = op;
		insn->attr = inat_get_escape_attribute(op, insn_last_prefix_id(insn), insn->attr);
	}
	if (inat_must_vex(insn->attr))
		insn->attr = 0; /* needs a VEX or EVEX prefix */
	opcode->got = 1;
}
EXPORT_SYMBOL_GPL(insn_get_opcode);

void insn_get_modrm(struct insn *insn)
{
	struct insn_field *modrm = &insn->modrm;
	insn_byte_t mod;

	if (modrm->got)
		return;
	if (!insn->opcode.got) {
		insn_get_opcode(insn);
		if (!insn->opcode.got)
			return;
	}

	if (inat_has_modrm(insn->attr)) {
		if (!get_next(insn, &mod))
			return;
		set_field(modrm, mod, 1);
		if (inat_is_group(insn->attr)) {
			insn->attr = inat_get_group_attribute(mod, insn_last_prefix_id(insn), insn->attr);
			if (insn_is_avx(insn) && !inat_accept_vex(insn->attr))
				insn->attr = 0; /* not valid with VEX */
		}
	}
	if (insn->x86_64 && inat_is_force64(insn->attr))
		insn->opnd_bytes = 8;
	modrm->got = 1;
}
EXPORT_SYMBOL_GPL(insn_get_modrm);

int insn_rip_relative(struct insn *insn)
{
	struct insn_field *modrm = &insn->modrm;

	if (!insn->x86_64)
		return 0;
	if (!modrm->got)
		insn_get_modrm(insn);
	/* mod 00, r/m 101: RIP-relative in 64-bit mode. */
	return modrm->nbytes && (modrm->value & 0xc7) == 0x5;
}
EXPORT_SYMBOL_GPL(insn_rip_relative);

void insn_get_sib(struct insn *insn)
{
	insn_byte_t modrm;

	if (insn->sib.got)
		return;
	if (!insn->modrm.got) {
		insn_get_modrm(insn);
		if (!insn->modrm.got)
			return;
	}
	if (insn->modrm.nbytes) {
		modrm = (insn_byte_t)insn->modrm.value;
		if (insn->addr_bytes != 2 && X86_MODRM_MOD(modrm) != 3 && X86_MODRM_RM(modrm) == 4) {
			insn_byte_t sib;

			if (!get_next(insn, &sib))
				return;
			set_field(&insn->sib, sib, 1);
		}
	}
	insn->sib.got = 1;
}
EXPORT_SYMBOL_GPL(insn_get_sib);

void insn_get_displacement(struct insn *insn)
{
	insn_byte_t mod, rm, base;

	if (insn->displacement.got)
		return;
	if (!insn->sib.got) {
		insn_get_sib(insn);
		if (!insn->sib.got)
			return;
	}
	if (insn->modrm.nbytes) {
		mod = X86_MODRM_MOD(insn->modrm.value);
		rm = X86_MODRM_RM(insn->modrm.value);
		base = X86_SIB_BASE(insn->sib.value);
		if (mod == 3)
			goto out;
		if (mod == 1) {
			s8 d;

			if (!get_next(insn, &d))
				return;
			set_field(&insn->displacement, d, 1);
		} else if (insn->addr_bytes == 2) {
			if ((mod == 0 && rm == 6) || mod == 2) {
				s16 d;

				if (!get_next(insn, &d))
					return;
				set_field(&insn->displacement, d, 2);
			}
		} else {
			if ((mod == 0 && rm == 5) || mod == 2 || (mod == 0 && base == 5)) {
				s32 d;

				if (!get_next(insn, &d))
					return;
				set_field(&insn->displacement, d, 4);
			}
		}
	}
out:
	insn->displacement.got = 1;
}
EXPORT_SYMBOL_GPL(insn_get_displacement);

} /* extern "C" */

/* An address-sized memory offset. */
static bool __get_moffset(struct insn *insn)
{
	switch (insn->addr_bytes) {
	case 2: {
		s16 v;

		if (!get_next(insn, &v))
			return false;
		set_field(&insn->moffset1, v, 2);
		break;
	}
	case 4: {
		s32 v;

		if (!get_next(insn, &v))
			return false;
		set_field(&insn->moffset1, v, 4);
		break;
	}
	case 8: {
		s32 lo, hi;

		if (!get_next(insn, &lo))
			return false;
		if (!get_next(insn, &hi))
			return false;
		set_field(&insn->moffset1, lo, 4);
		set_field(&insn->moffset2, hi, 4);
		break;
	}
	default:
		return false;
	}
	insn->moffset1.got = insn->moffset2.got = 1;
	return true;
}

/* A word, or a dword for 32- and 64-bit operands. */
static bool __get_immv32(struct insn *insn)
{
	switch (insn->opnd_bytes) {
	case 2: {
		s16 v;

		if (!get_next(insn, &v))
			return false;
		set_field(&insn->immediate, v, 2);
		return true;
	}
	case 4:
	case 8: {
		s32 v;

		if (!get_next(insn, &v))
			return false;
		set_field(&insn->immediate, v, 4);
		return true;
	}
	default:
		return false;
	}
}

/* A word, dword or qword by operand size. */
static bool __get_immv(struct insn *insn)
{
	switch (insn->opnd_bytes) {
	case 2: {
		s16 v;

		if (!get_next(insn, &v))
			return false;
		set_field(&insn->immediate1, v, 2);
		break;
	}
	case 4: {
		s32 v;

		if (!get_next(insn, &v))
			return false;
		set_field(&insn->immediate1, v, 4);
		break;
	}
	case 8: {
		s32 lo, hi;

		if (!get_next(insn, &lo))
			return false;
		if (!get_next(insn, &hi))
			return false;
		set_field(&insn->immediate1, lo, 4);
		set_field(&insn->immediate2, hi, 4);
		break;
	}
	default:
		return false;
	}
	insn->immediate1.got = insn->immediate2.got = 1;
	return true;
}

/* A far pointer: an offset by operand size, then a 16-bit selector. */
static bool __get_immptr(struct insn *insn)
{
	switch (insn->opnd_bytes) {
	case 2: {
		s16 v;

		if (!get_next(insn, &v))
			return false;
		set_field(&insn->immediate1, v, 2);
		break;
	}
	case 4: {
		s32 v;

		if (!get_next(insn, &v))
			return false;
		set_field(&insn->immediate1, v, 4);
		break;
	}
	default:
		/* A 64-bit offset is not encodable. */
		return false;
	}
	u16 sel;
	if (!get_next(insn, &sel))
		return false;
	set_field(&insn->immediate2, (s16)sel, 2);
	insn->immediate1.got = insn->immediate2.got = 1;
	return true;
}

extern "C" {

void insn_get_immediate(struct insn *insn)
{
	if (insn->immediate.got)
		return;
	if (!insn->displacement.got) {
		insn_get_displacement(insn);
		if (!insn->displacement.got)
			return;
	}

	if (inat_has_moffset(insn->attr)) {
		if (!__get_moffset(insn))
			return;
		goto done;
	}
	if (!inat_has_immediate(insn->attr))
		goto done;

	switch (inat_immediate_size(insn->attr)) {
	case INAT_IMM_BYTE: {
		s8 v;

		if (!get_next(insn, &v))
			return;
		set_field(&insn->immediate, v, 1);
		break;
	}
	case INAT_IMM_WORD: {
		s16 v;

		if (!get_next(insn, &v))
			return;
		set_field(&insn->immediate, v, 2);
		break;
	}
	case INAT_IMM_DWORD: {
		s32 v;

		if (!get_next(insn, &v))
			return;
		set_field(&insn->immediate, v, 4);
		break;
	}
	case INAT_IMM_QWORD: {
		s32 lo, hi;

		if (!get_next(insn, &lo))
			return;
		if (!get_next(insn, &hi))
			return;
		set_field(&insn->immediate1, lo, 4);
		set_field(&insn->immediate2, hi, 4);
		break;
	}
	case INAT_IMM_PTR:
		if (!__get_immptr(insn))
			return;
		break;
	case INAT_IMM_VWORD32:
		if (!__get_immv32(insn))
			return;
		break;
	case INAT_IMM_VWORD:
		if (!__get_immv(insn))
			return;
		break;
	default:
		/* Cannot happen with the generated tables. */
		return;
	}
	if (inat_has_second_immediate(insn->attr)) {
		s8 v;

		if (!get_next(insn, &v))
			return;
		set_field(&insn->immediate2, v, 1);
	}
done:
	insn->immediate.got = 1;
}
EXPORT_SYMBOL_GPL(insn_get_immediate);

void insn_get_length(struct insn *insn)
{
	if (insn->length)
		return;
	if (!insn->immediate.got) {
		insn_get_immediate(insn);
		if (!insn->immediate.got)
			return;
	}
	insn->length = (unsigned char)(insn->next_byte - insn->kaddr);
}
EXPORT_SYMBOL_GPL(insn_get_length);

} /* extern "C" */
