import psi4
psi4.set_memory('500 MB')
psi4.set_num_threads(1)
psi4.core.set_output_file('hydroxyl.out', False)
mol = psi4.geometry("""
0 2
O 0.000 0.000 0.000
H 0.000 0.000 0.970
symmetry c1
""")
psi4.set_options({'basis': 'cc-pvdz', 'reference': 'uhf'})
e, wfn = psi4.energy('scf', return_wfn=True)
psi4.molden(wfn, 'hydroxyl.molden')
print("E %.10f" % e)
print("nbf", wfn.nso(), "na", wfn.nalpha(), "nb", wfn.nbeta())
print("eps_a", list(wfn.epsilon_a().to_array()))
print("eps_b", list(wfn.epsilon_b().to_array()))
