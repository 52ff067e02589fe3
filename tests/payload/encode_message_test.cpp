// Tests of EncodeMessage.
