# Read by CTest after the discovered tests: tests that stop and restart the shared PostgreSQL
# test cluster run alone, since every other PostgreSQL test uses that server too.
set_tests_properties(
  PostgresStoreTest.ARestartedServerIsReachedAgainAndListenersFetchAtOnce
  TwoAgentsOnAServerTest.AServerStoppedDuringAnUploadLosesAndDuplicatesNothingOnceBack
  PROPERTIES RUN_SERIAL TRUE)
