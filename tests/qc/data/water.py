import psi4
psi4.set_memory('500 MB')
psi4.set_num_threads(1)
psi4.core.set_output_file('water.out', False)
mol = psi4.geometry("""
0 1
O 0.000 0.000 0.117
H 0.000 0.757 -0.467
H 0.000 -0.757 -0.467
symmetry c1
""")
psi4.set_options({'basis': 'sto-3g', 'normal_modes_write': True, 'writer_file_label': 'water'})
psi4.optimize('scf')
e, wfn = psi4.frequency('scf', return_wfn=True)
psi4.molden(wfn, 'water.molden')
print("E %.10f" % e)
