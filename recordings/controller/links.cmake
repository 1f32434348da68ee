# The controller opens stores with keys from the app's keychain and names its items as the account does.
target_link_libraries(orvan_recordings_controller PUBLIC orvan_account orvan_launcher_foundation)
