// The advisor driver.
