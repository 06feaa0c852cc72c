#!/usr/bin/env python3
"""Writes the object identifier registry's tables: the encoded contents
bytes of every OID back to back, their offsets, and the search table
ordered by folded hash, then encoded length, then the encoded bytes from
the last one backwards (the order look_up_OID searches in).

    scripts/gen-oid-registry.py > lib/oid_registry_data.h
"""

OIDS = [
    ("OID_id_dsa_with_sha1", "1.2.840.10040.4.3"),
    ("OID_id_dsa", "1.2.840.10040.4.1"),
    ("OID_id_ecdsa_with_sha1", "1.2.840.10045.4.1"),
    ("OID_id_ecPublicKey", "1.2.840.10045.2.1"),
    ("OID_rsaEncryption", "1.2.840.113549.1.1.1"),
    ("OID_md2WithRSAEncryption", "1.2.840.113549.1.1.2"),
    ("OID_md3WithRSAEncryption", "1.2.840.113549.1.1.3"),
    ("OID_md4WithRSAEncryption", "1.2.840.113549.1.1.4"),
    ("OID_sha1WithRSAEncryption", "1.2.840.113549.1.1.5"),
    ("OID_sha256WithRSAEncryption", "1.2.840.113549.1.1.11"),
    ("OID_sha384WithRSAEncryption", "1.2.840.113549.1.1.12"),
    ("OID_sha512WithRSAEncryption", "1.2.840.113549.1.1.13"),
    ("OID_sha224WithRSAEncryption", "1.2.840.113549.1.1.14"),
    ("OID_data", "1.2.840.113549.1.7.1"),
    ("OID_signed_data", "1.2.840.113549.1.7.2"),
    ("OID_email_address", "1.2.840.113549.1.9.1"),
    ("OID_contentType", "1.2.840.113549.1.9.3"),
    ("OID_messageDigest", "1.2.840.113549.1.9.4"),
    ("OID_signingTime", "1.2.840.113549.1.9.5"),
    ("OID_smimeCapabilites", "1.2.840.113549.1.9.15"),
    ("OID_smimeAuthenticatedAttrs", "1.2.840.113549.1.9.16.2.11"),
    ("OID_md2", "1.2.840.113549.2.2"),
    ("OID_md4", "1.2.840.113549.2.4"),
    ("OID_md5", "1.2.840.113549.2.5"),
    ("OID_msIndirectData", "1.3.6.1.4.1.311.2.1.4"),
    ("OID_msStatementType", "1.3.6.1.4.1.311.2.1.11"),
    ("OID_msSpOpusInfo", "1.3.6.1.4.1.311.2.1.12"),
    ("OID_msPeImageDataObjId", "1.3.6.1.4.1.311.2.1.15"),
    ("OID_msIndividualSPKeyPurpose", "1.3.6.1.4.1.311.2.1.21"),
    ("OID_msOutlookExpress", "1.3.6.1.4.1.311.16.4"),
    ("OID_certAuthInfoAccess", "1.3.6.1.5.5.7.1.1"),
    ("OID_sha1", "1.3.14.3.2.26"),
    ("OID_sha256", "2.16.840.1.101.3.4.2.1"),
    ("OID_sha384", "2.16.840.1.101.3.4.2.2"),
    ("OID_sha512", "2.16.840.1.101.3.4.2.3"),
    ("OID_sha224", "2.16.840.1.101.3.4.2.4"),
    ("OID_commonName", "2.5.4.3"),
    ("OID_surname", "2.5.4.4"),
    ("OID_countryName", "2.5.4.6"),
    ("OID_locality", "2.5.4.7"),
    ("OID_stateOrProvinceName", "2.5.4.8"),
    ("OID_organizationName", "2.5.4.10"),
    ("OID_organizationUnitName", "2.5.4.11"),
    ("OID_title", "2.5.4.12"),
    ("OID_description", "2.5.4.13"),
    ("OID_name", "2.5.4.41"),
    ("OID_givenName", "2.5.4.42"),
    ("OID_initials", "2.5.4.43"),
    ("OID_generationalQualifier", "2.5.4.44"),
    ("OID_subjectKeyIdentifier", "2.5.29.14"),
    ("OID_keyUsage", "2.5.29.15"),
    ("OID_subjectAltName", "2.5.29.17"),
    ("OID_issuerAltName", "2.5.29.18"),
    ("OID_basicConstraints", "2.5.29.19"),
    ("OID_crlDistributionPoints", "2.5.29.31"),
    ("OID_certPolicies", "2.5.29.32"),
    ("OID_authorityKeyIdentifier", "2.5.29.35"),
    ("OID_extKeyUsage", "2.5.29.37"),
]


def encode(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    out = [arcs[0] * 40 + arcs[1]]
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.append(0x80 | (arc & 0x7F))
            arc >>= 7
        out.extend(reversed(chunk))
    return bytes(out)


def folded_hash(data):
    h = (len(data) - 1) & 0xFFFFFFFF
    for b in data:
        h = (h + b * 33) & 0xFFFFFFFF
    h = (h >> 24) ^ (h >> 16) ^ (h >> 8) ^ h
    return h & 0xFF


def main():
    encoded = [encode(d) for _, d in OIDS]
    total = sum(len(e) for e in encoded)
    print("/* The object identifier registry's tables, written by")
    print(" * scripts/gen-oid-registry.py from the list of numbers in")
    print(" * include/tarel/oid_registry.h. */")
    print()
    print(f"static const unsigned char oid_data[{total}] = {{")
    for (name, dotted), e in zip(OIDS, encoded):
        print(f"\t{', '.join(f'0x{b:02x}' for b in e)}, /* {dotted} {name} */")
    print("};")
    print()
    print(f"static const unsigned short oid_index[OID__NR + 1] = {{")
    off = 0
    for (name, _), e in zip(OIDS, encoded):
        print(f"\t{off}, /* {name} */")
        off += len(e)
    print(f"\t{off}, /* the end */")
    print("};")
    print()
    order = sorted(range(len(OIDS)),
                   key=lambda i: (folded_hash(encoded[i]), len(encoded[i]), encoded[i][::-1]))
    print("static const struct oid_search_entry oid_search_table[OID__NR] = {")
    for i in order:
        print(f"\t{{ {folded_hash(encoded[i])}, {OIDS[i][0]} }},")
    print("};")


if __name__ == "__main__":
    main()
