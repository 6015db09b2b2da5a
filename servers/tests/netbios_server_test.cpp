
// The emulated network reaches across network namespaces of one machine: a
// server in one namespace is called from another, and a second server of the
// same name in a third is refused.
TEST_F(NetbiosServer, ServesAcrossNetworkNamespaces) {
    NamespacePair pair;
    if (!pair.Make("nb")) GTEST_SKIP() << "network namespaces cannot be made here";
    ScriptFile script(kRules);
    ServerProcess first = Cravish(), second = Cravish();
    ASSERT_TRUE(first.Start({ScriptedTrap(script), "-Once", "ab"}, "ip netns exec " + pair.server)) << first.Output();
    second.Start({ScriptedTrap(script), "ab"}, "ip netns exec " + pair.debugger);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Output().find("server name already in use"), std::string::npos) << second.Output();
    RunSession("ab");
    EXPECT_EQ(first.Wait(), 0) << first.Output();
}
