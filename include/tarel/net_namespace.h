/* Network namespaces, as namespace sets hold them. */
#ifndef _TAREL_NET_NAMESPACE_H
#define _TAREL_NET_NAMESPACE_H

struct net;
struct user_namespace;

extern "C" {
struct net *copy_net_ns(unsigned long flags, struct user_namespace *user_ns, struct net *old_net);
void put_net(struct net *net);
}

#endif
